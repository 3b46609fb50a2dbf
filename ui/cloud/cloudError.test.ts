import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { createTextService } from '../i18n/textService';
import { branding } from '../i18n/branding';
import { CloudError, serviceTooSlowMessage, toCloudError, tookTooLong } from './cloudError';

/** A text constant of the back end's service status header, as it is written there. */
function backEndText(name: string): string {
  const header = readFileSync(new URL('../../src/server/status.hpp', import.meta.url), 'utf8');
  const match = new RegExp(`constexpr std::string_view ${name} = "([^"]*)";`).exec(header);
  if (match === null) throw new Error(`no ${name} in status.hpp`);
  return match[1]!;
}

describe('a reply that came too late', () => {
  it('is the back end’s own text', () => {
    expect(serviceTooSlowMessage).toBe(backEndText('server_too_slow_text'));
  });

  it.each<[string, unknown, boolean]>([
    ['the too-slow network failure', { code: 'network', message: backEndText('server_too_slow_text') }, true],
    ['the unreachable network failure', { code: 'network', message: backEndText('server_unavailable_text') }, false],
    ['the too-slow text under another code', { code: 'unavailable', message: backEndText('server_too_slow_text') }, false],
    ['a page-side failure', new CloudError('network', 'ticket: 502'), false],
  ])('%s: %s', (_name, failure, expected) => {
    expect(tookTooLong(toCloudError(failure))).toBe(expected);
  });

  it.each([
    ['de', 'Der Quillhaven-Server hat zu lange nicht geantwortet. Versuch es später noch einmal.'],
    ['en', 'The Quillhaven server took too long to answer. Please try again later.'],
  ] as const)('is worded as too slow in %s', async (language, text) => {
    const texts = await createTextService(language);
    expect(texts.t('cloud.tooSlow', { name: branding.productName })).toBe(text);
    expect(texts.t('cloud.tooSlow', { name: branding.productName })).not.toBe(texts.t('cloud.unreachable', { name: branding.productName }));
  });
});
