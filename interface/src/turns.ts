// A question (a native dialog, a file read, a key tried) is answered whenever
// it is answered, and by then what it was asked for may have moved on: the
// space locked or gave way to another file, another note opened, the dialog
// closed or went. So a question takes a turn when it is asked and asks that
// turn when its answer comes; an answer whose turn has passed acts on nothing.
// Each place names only its scope: what it reads, or when it moves on.
import { useEffect, useState } from "react";

/** Answers whether the scope still stands as it stood when the turn was taken. */
export type Turn = () => boolean;

/**
 * A turn in a scope that reads as a few values: it passes as soon as any of
 * them is another than it was.
 */
export function take_turn(scope: () => readonly unknown[]): Turn {
  const asked = scope();
  return () => {
    const now = scope();
    return now.length === asked.length && now.every((value, index) => Object.is(value, asked[index]));
  };
}

/** A scope that moves on when it is told to: a note giving way to another, a dialog closing. */
export class Turns {
  private moves = 0;

  readonly take = (): Turn => take_turn(() => [this.moves]);

  /** Every turn taken until now has passed. */
  readonly pass = (): void => {
    this.moves += 1;
  };
}

/** Turns that pass, among other times, when the calling component goes. */
export function useLifeTurns(): Turns {
  const [turns] = useState(() => new Turns());
  useEffect(() => () => turns.pass(), [turns]);
  return turns;
}
