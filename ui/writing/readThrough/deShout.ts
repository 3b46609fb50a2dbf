/**
 * Text in capitals is rewritten with only its first letter in capitals, so that speech engines
 * do not spell it letter by letter: always when forced, in loud groups of shouted words, and for
 * the words of character names. Roman numerals stay as they are.
 */
const romanNumeral = /^M{0,3}(CM|CD|D?C{0,3})(XC|XL|L?X{0,3})(IX|IV|V?I{0,3})$/u;
const letterRun = /\p{L}+/gu;

export function deShout(text: string, forced: boolean, nameWords: ReadonlySet<string>, locale: string): string {
  const runs = [...text.matchAll(letterRun)];
  const shouted = runs.map(([run]) => run.length >= 2 && run === run.toLocaleUpperCase(locale) && run !== run.toLocaleLowerCase(locale));
  const groups: number[] = [];
  const loud: boolean[] = [];
  let open = false;
  runs.forEach(([run], i) => {
    if (shouted[i]) {
      if (!open) {
        loud.push(false);
        open = true;
      }
      groups[i] = loud.length - 1;
      if (run.length >= 4) loud[loud.length - 1] = true;
    } else if (run.length >= 2) open = false;
  });
  let out = '';
  let last = 0;
  runs.forEach((match, i) => {
    const run = match[0];
    const start = match.index;
    out += text.slice(last, start);
    last = start + run.length;
    const rewrite = shouted[i] && !romanNumeral.test(run) && (forced || loud[groups[i]!] === true || nameWords.has(run));
    out += rewrite ? run.charAt(0) + run.slice(1).toLocaleLowerCase(locale) : run;
  });
  return out + text.slice(last);
}

/** The letter runs of the cue names, the words de-shouting treats as names. */
export function nameWordsOf(cueNames: Iterable<string>): Set<string> {
  const words = new Set<string>();
  for (const name of cueNames) for (const [run] of name.matchAll(letterRun)) words.add(run);
  return words;
}
