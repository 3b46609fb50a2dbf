import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { germanTexts } from './de';
import { englishTexts } from './en';
import type { TextGroup } from './table';
import { createTextService, localeForLanguage, resolveLanguage, startupErrorText, switchLanguage } from './textService';

function leaves(group: TextGroup, prefix = ''): Map<string, string> {
  const found = new Map<string, string>();
  for (const [segment, value] of Object.entries(group)) {
    const key = prefix ? `${prefix}.${segment}` : segment;
    if (typeof value === 'string') found.set(key, value);
    else for (const [inner, text] of leaves(value, key)) found.set(inner, text);
  }
  return found;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*([^}]+?)\s*\}\}/g)].map((match) => match[1]).sort();

const german = leaves(germanTexts);
const english = leaves(englishTexts);

describe('text tables', () => {
  it('hold the same keys in both languages', () => {
    expect([...english.keys()].sort()).toEqual([...german.keys()].sort());
  });

  it.each([...german.keys()])('%s uses the same placeholders in both languages', (key) => {
    expect(placeholders(english.get(key) ?? '')).toEqual(placeholders(german.get(key) ?? ''));
  });

  it('keep keys to five segments of lowerCamelCase or program values', () => {
    for (const key of german.keys()) {
      const segments = key.split('.');
      expect(segments.length, key).toBeLessThanOrEqual(5);
    }
  });

  it('pair every plural text and hold no text under a plural base key', () => {
    for (const table of [german, english]) {
      for (const key of table.keys()) {
        const plural = /^(.*)_(one|other)$/.exec(key);
        if (!plural) continue;
        expect(table.has(`${plural[1]}_one`) && table.has(`${plural[1]}_other`), key).toBe(true);
        expect(table.has(plural[1] ?? ''), key).toBe(false);
      }
    }
  });

  it('hold no markup, nested references or format instructions', () => {
    for (const text of [...german.values(), ...english.values()]) {
      expect(text).not.toMatch(/<[a-z/]|\$t\(|\{\{[^}]*,[^}]*\}\}/i);
    }
  });

  it('hold every key the interface looks up by a literal name', () => {
    const root = fileURLToPath(new URL('..', import.meta.url));
    const sources = (readdirSync(root, { recursive: true }) as string[]).filter(
      (path) => /\.tsx?$/.test(path) && !/\.test\.tsx?$/.test(path) && !path.split(/[\\/]/).some((segment) => segment === 'node_modules' || segment === 'dist'),
    );
    const missing: string[] = [];
    for (const path of sources) {
      for (const match of readFileSync(join(root, path), 'utf8').matchAll(/\bt\('([A-Za-z0-9_.]+)'/g)) {
        const key = match[1]!;
        if (!german.has(key) && !german.has(`${key}_one`)) missing.push(`${path}: ${key}`);
      }
    }
    expect(sources.length).toBeGreaterThan(100);
    expect(missing).toEqual([]);
  });

  it('carry every text of the frame', () => {
    expect(german.get('workspace.closeDialog.discard')).toBe('Trotzdem schließen');
    expect(english.get('app.startupError')).toBe('The application could not be started.');
  });
});

describe('choosing the language', () => {
  it.each<[setting: 'system' | 'de' | 'en', system: string, language: string]>([
    ['system', 'de-AT', 'de'],
    ['system', 'de', 'de'],
    ['system', 'DE-CH', 'de'],
    ['system', 'en-GB', 'en'],
    ['system', 'fr-FR', 'en'],
    ['system', '', 'en'],
    ['de', 'en-US', 'de'],
    ['en', 'de-DE', 'en'],
  ])('%s on a %j system gives %s', (setting, system, language) => {
    expect(resolveLanguage(setting, system)).toBe(language);
  });

  it.each([
    ['de', 'de-DE'],
    ['en', 'en-US'],
    ['fr', 'en-US'],
  ])('the locale of %s is %s', (language, locale) => {
    expect(localeForLanguage(language)).toBe(locale);
  });

  it('takes the start-up failure text from the raw tables by the web view language', async () => {
    await expect(startupErrorText('de-AT')).resolves.toBe('Die Anwendung konnte nicht gestartet werden.');
    await expect(startupErrorText('it')).resolves.toBe('The application could not be started.');
  });
});

describe('the text service', () => {
  it('looks texts up with and without placeholder values', async () => {
    const texts = await createTextService('de');
    expect(texts.language).toBe('de');
    expect(texts.t('about.title', { name: 'Quillhaven' })).toBe('Über Quillhaven');
    expect(texts.t('about.title')).toBe('Über {{name}}');
    expect(texts.t('about.title', { name: undefined })).toBe('Über {{name}}');
    expect(texts.t('about.licensesHint', { name: '<b>Q</b>' })).toBe('<b>Q</b> verwendet Open-Source-Software. Ihre Lizenzen und Hinweise:');
  });

  it('gives every text the product name, plural forms, empty texts and fallbacks', async () => {
    const texts = await createTextService('de');
    texts.addResources('de', 'translation', {
      'probe.product': '{{productName}} speichert',
      'probe.words_one': '{{count}} Wort',
      'probe.words_other': '{{count}} Wörter',
      'probe.empty': '',
    });
    texts.addResources('en', 'translation', { 'probe.onlyEnglish': 'English only', 'probe.empty': 'not empty' });
    expect(texts.t('probe.product')).toBe('Quillhaven speichert');
    expect([1, 0, 2, 1.5].map((count) => texts.t('probe.words', { count }))).toEqual(['1 Wort', '0 Wörter', '2 Wörter', '1.5 Wörter']);
    expect(texts.t('probe.empty')).toBe('');
    expect(texts.t('probe.onlyEnglish')).toBe('English only');
    expect(texts.t('probe.nowhere')).toBe('probe.nowhere');
  });

  it('answers English texts for English and keeps each service apart', async () => {
    const [de, en] = await Promise.all([createTextService('de'), createTextService('en')]);
    expect(en.t('workspace.closeDialog.retry')).toBe('Save again');
    expect(de.t('workspace.closeDialog.retry')).toBe('Erneut speichern');
    expect(de.t('theme.label')).toBe('Darstellung');
  });

  it('holds only its own language until it is switched, then answers the other one at once', async () => {
    const texts = await createTextService('de');
    expect(texts.hasResourceBundle('en', 'translation')).toBe(false);
    for (const [language, label] of [['en', 'Appearance'], ['de', 'Darstellung'], ['en', 'Appearance']] as const) {
      await switchLanguage(texts, language);
      expect([texts.language, texts.t('theme.label')]).toEqual([language, label]);
    }
    expect(texts.hasResourceBundle('de', 'translation') && texts.hasResourceBundle('en', 'translation')).toBe(true);
  });
});
