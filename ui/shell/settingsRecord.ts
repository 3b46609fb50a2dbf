/**
 * The record of the settings reply, apart from the other reply records: the start reads it before
 * its first view, and the others are fetched later.
 */
import './zodConfig';
import { z } from 'zod';

/** The settings map is read without a record of its own: any JSON object; normalised later. */
export const settingsMapSchema = z.record(z.string(), z.unknown());
