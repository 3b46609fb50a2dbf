/**
 * The page's policy allows no eval: reply records are checked without compiled fast paths, and
 * without the probe for them, which the policy would report as a violation. Imported before any
 * module that defines a record.
 */
import { z } from 'zod';

z.config({ jitless: true });
