/** The address rule of every e-mail field: the send-outs' recipients and the availability requests check addresses by it. */

/** Dot-separated runs before a single "@" (the last character no apostrophe), labels, a top-level part of two letters or more; ASCII only. */
export const emailPattern = /^(?:[A-Za-z0-9_'+-]+\.)*[A-Za-z0-9_'+-]*[A-Za-z0-9_+-]@(?:[A-Za-z0-9][A-Za-z0-9-]*\.)+[A-Za-z]{2,}$/;
