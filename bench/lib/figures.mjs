// The figures the notes benchmarks report over their rounds: the median and
// a percentile of a series, and times as whole milliseconds.

export const sorted = (values) => [...values].sort((a, b) => a - b);

/** The middle value; of an even count, the lower of the two in the middle. */
export const median = (values) => sorted(values)[Math.floor((values.length - 1) / 2)];

/** The value that `p` percent of the series is at or below. */
export const percentile = (values, p) =>
  sorted(values)[Math.min(values.length - 1, Math.ceil((p / 100) * values.length) - 1)];

export const ms = (value) => `${Math.round(value)} ms`;
