/** Words the dialogue tuner leaves out of a character's most frequent words, per script language. */
import type { ScriptLanguage } from '../../screenplay/contentSchema';

const german = [
  'der', 'die', 'das', 'den', 'dem', 'des', 'ein', 'eine', 'einen', 'einem', 'einer', 'eines', 'kein',
  'keine', 'keinen', 'keinem', 'keiner', 'keines', 'dies', 'diese', 'diesen', 'diesem', 'dieser', 'dieses',
  'jede', 'jeden', 'jedem', 'jeder', 'jedes', 'ich', 'du', 'er', 'sie', 'es', 'wir', 'ihr', 'mich', 'dich',
  'sich', 'uns', 'euch', 'mir', 'dir', 'ihm', 'ihn', 'ihnen', 'man', 'mein', 'meine', 'meinen', 'meinem',
  'meiner', 'meines', 'dein', 'deine', 'deinen', 'deinem', 'deiner', 'deines', 'sein', 'seine', 'seinen',
  'seinem', 'seiner', 'seines', 'ihre', 'ihren', 'ihrem', 'ihrer', 'ihres', 'unser', 'unsere', 'unseren',
  'unserem', 'unserer', 'euer', 'eure', 'euren', 'eurem', 'eurer', 'was', 'wer', 'wen', 'wem', 'an', 'am',
  'auf', 'aus', 'bei', 'beim', 'bis', 'durch', 'für', 'gegen', 'hinter', 'in', 'im', 'ins', 'mit', 'nach',
  'ohne', 'seit', 'über', 'um', 'unter', 'vom', 'von', 'vor', 'zu', 'zum', 'zur', 'zwischen', 'aber', 'als',
  'also', 'dass', 'denn', 'oder', 'ob', 'sondern', 'und', 'weil', 'wenn', 'wie', 'da', 'damit', 'dann', 'so',
  'auch', 'noch', 'nur', 'schon', 'hier', 'jetzt', 'bin', 'bist', 'ist', 'sind', 'seid', 'war', 'warst',
  'waren', 'wart', 'sei', 'wäre', 'wären', 'hab', 'habe', 'hast', 'hat', 'haben', 'habt', 'hatte', 'hattest',
  'hatten', 'hätte', 'werde', 'wirst', 'wird', 'werden', 'werdet', 'wurde', 'würde', 'würden', 'kann',
  'kannst', 'können', 'könnte', 'muss', 'musst', 'müssen', 'soll', 'sollst', 'sollen', 'sollte', 'will',
  'willst', 'wollen', 'nicht',
];

const english = [
  'a', 'an', 'the', 'this', 'that', 'these', 'those', 'some', 'any', 'each', 'every', 'no', 'i', 'you', 'he',
  'she', 'it', 'we', 'they', 'me', 'him', 'her', 'us', 'them', 'my', 'your', 'his', 'its', 'our', 'their',
  'mine', 'yours', 'hers', 'ours', 'theirs', 'myself', 'yourself', 'himself', 'herself', 'itself',
  'ourselves', 'themselves', 'what', 'who', 'whom', 'which', 'whose', 'about', 'above', 'after', 'against',
  'at', 'before', 'behind', 'below', 'between', 'by', 'down', 'during', 'for', 'from', 'in', 'into', 'of',
  'off', 'on', 'out', 'over', 'through', 'to', 'under', 'up', 'with', 'without', 'and', 'but', 'or', 'nor',
  'so', 'than', 'then', 'if', 'because', 'as', 'while', 'when', 'where', 'how', 'why', 'there', 'here',
  'now', 'am', 'is', 'are', 'was', 'were', 'be', 'been', 'being', 'have', 'has', 'had', 'having', 'do',
  'does', 'did', 'will', 'would', 'shall', 'should', 'can', 'could', 'may', 'might', 'must', 'not', 'i\'m',
  'i\'ve', 'i\'ll', 'i\'d', 'you\'re', 'you\'ve', 'you\'ll', 'you\'d', 'he\'s', 'he\'ll', 'he\'d', 'she\'s',
  'she\'ll', 'she\'d', 'it\'s', 'it\'ll', 'we\'re', 'we\'ve', 'we\'ll', 'we\'d', 'they\'re', 'they\'ve',
  'they\'ll', 'they\'d', 'that\'s', 'there\'s', 'what\'s', 'who\'s', 'let\'s', 'isn\'t', 'aren\'t',
  'wasn\'t', 'weren\'t', 'don\'t', 'doesn\'t', 'didn\'t', 'haven\'t', 'hasn\'t', 'hadn\'t', 'won\'t',
  'wouldn\'t', 'can\'t', 'couldn\'t', 'shouldn\'t', 'mustn\'t',
];

export const stopWords: Readonly<Record<ScriptLanguage, ReadonlySet<string>>> = { de: new Set(german), en: new Set(english) };
