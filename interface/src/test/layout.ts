// jsdom lays nothing out. The note list draws the rows that fit its scroll
// box, so the tests' setup gives that box the height of a small window.
export const NOTE_LIST_HEIGHT = 720;
