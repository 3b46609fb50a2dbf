// Courier Prime (SIL Open Font License 1.1, OFL.txt beside this file), inlined as base64 data.
export { default as regular } from './CourierPrime-Regular.ttf?inline';
export { default as bold } from './CourierPrime-Bold.ttf?inline';
export { default as italic } from './CourierPrime-Italic.ttf?inline';
export { default as boldItalic } from './CourierPrime-BoldItalic.ttf?inline';
