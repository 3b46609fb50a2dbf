/** The page's settings schema: the frame's keys and the writing records' keys. */
import { normalizeSettingsWith, type Settings } from '../shell/settings';
import { writingSettingNormalizers } from '../writing/settings';

const schema = normalizeSettingsWith(writingSettingNormalizers);

export const settingKeys = schema.keys;

export function normalizeSettings(stored: unknown, windowWidth: number): Settings {
  return schema.normalize(stored, windowWidth);
}
