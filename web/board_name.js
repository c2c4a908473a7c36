// The board's rule for a player's name, as the page checks it while the name is typed: the
// board's own classes of characters, in the board's own words, so that a name it would refuse
// is refused before the run is sent. The board checks more (scripts that pass for each other,
// names like another player's); what it says of those comes with its answer.

const MAX_CHARACTERS = 20;
const MAX_MARKS = 3;

function codePoint(c) {
  return 'U+' + c.toString(16).toUpperCase().padStart(4, '0');
}

function hangulFiller(c) {
  return c === 0x115F || c === 0x1160 || c === 0x3164 || c === 0xFFA0;
}

function variationSelector(c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180D) ||
      c === 0x180F;
}

// East Asian Width "F": the fullwidth forms and the ideographic space.
function fullwidth(c) {
  return c === 0x3000 || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}

const IGNORABLE = /^\p{Default_Ignorable_Code_Point}$/u;
const LETTER = /^\p{L}$/u;
const MARK = /^\p{M}$/u;
const DIGIT = /^\p{Nd}$/u;

// Why the board would refuse `name`, in one line ("the name ..."), or '' where it passes the
// board's classes of characters. An empty name is refused too.
export function nameRefusal(typed) {
  const name = typed.normalize('NFC');
  if (!name) return 'the name is empty';
  const characters = Array.from(name);
  if (characters.length > MAX_CHARACTERS) return 'the name is longer than 20 characters';
  let marks = 0;
  let afterLetter = false;
  for (const ch of characters) {
    const c = ch.codePointAt(0);
    if (hangulFiller(c)) return 'the name has a Hangul filler (' + codePoint(c) + '), which shows blank';
    if (variationSelector(c)) return 'the name has a variation selector (' + codePoint(c) + '), which shows nothing';
    if (IGNORABLE.test(ch)) return 'the name has a character that shows nothing (' + codePoint(c) + ')';
    if (fullwidth(c)) return 'the name has a fullwidth form (' + codePoint(c) + '): write it in its usual width';
    const letter = LETTER.test(ch);
    const mark = MARK.test(ch);
    if (mark && !afterLetter) return 'the name has a combining mark with no letter under it';
    marks = mark ? marks + 1 : 0;
    if (marks > MAX_MARKS) return 'the name has a letter under a run of combining marks';
    if (!letter && !mark && !DIGIT.test(ch) && !' -_.'.includes(ch)) {
      return 'the name has ' + codePoint(c) + ': names are letters, digits, spaces, \'-\', \'_\' and \'.\'';
    }
    afterLetter = letter || (mark && afterLetter);
  }
  if (name.startsWith(' ') || name.endsWith(' ')) return 'the name starts or ends with a space';
  return '';
}
