// Numbers as the page shows them, in the same texts as the still pictures: sizes in the
// input's unit ("1.2 GiB", "12,345 samples", "1,234") and shares with as many digits as a
// small share needs ("3.27%", "0.0042%"). Rounding is to nearest with exact halves to even,
// as C's printf does, so that the page and the pictures never differ by a digit.

// `value` (finite) with exactly `decimals` decimals.
function fixedDigits(value, decimals) {
  const magnitude = Math.abs(value);
  const sign = value < 0 ? '-' : '';
  if (magnitude >= 2 ** 53) {
    // Every double this large is a whole number.
    const whole = BigInt(magnitude).toString();
    return sign + (decimals > 0 ? whole + '.' + '0'.repeat(decimals) : whole);
  }
  // toFixed(100) is the exact decimal expansion for every value rounded here; round it by hand.
  const exact = magnitude.toFixed(100);
  const point = exact.indexOf('.');
  const kept = exact.slice(0, point) + exact.slice(point + 1, point + 1 + decimals);
  const rest = exact.slice(point + 1 + decimals);
  let digits = BigInt(kept);
  const half = rest[0] === '5' && /^0*$/.test(rest.slice(1));
  if (rest[0] > '5' || (rest[0] === '5' && !half) || (half && digits % 2n === 1n))
    digits += 1n;
  let text = digits.toString().padStart(decimals + 1, '0');
  if (decimals > 0) text = text.slice(0, text.length - decimals) + '.' + text.slice(-decimals);
  return sign + text;
}

// Fixed notation with trailing zeros (and a bare point) dropped; never "-0".
function fixedNumber(value, decimals) {
  let text = fixedDigits(value, decimals);
  if (text.includes('.')) text = text.replace(/0+$/, '').replace(/\.$/, '');
  return text === '-0' ? '0' : text;
}

// A comma every three digits of the integer part.
function groupDigits(text) {
  const sign = text[0] === '-' ? '-' : '';
  const body = text.slice(sign.length);
  const point = body.indexOf('.');
  const whole = point < 0 ? body : body.slice(0, point);
  const grouped = whole.replace(/\B(?=(\d{3})+$)/g, ',');
  return sign + grouped + (point < 0 ? '' : body.slice(point));
}

// Rounds to the nearest whole number, exact halves to even.
function roundHalfEven(value) {
  const rounded = Math.round(value);
  return Math.abs(value % 1) === 0.5 ? 2 * Math.round(value / 2) : rounded;
}

function groupedNumber(value) {
  if (Number.isNaN(value)) return 'nan';
  if (!Number.isFinite(value)) return value < 0 ? '-inf' : 'inf';
  const magnitude = Math.abs(value);
  if (magnitude >= 1e15 || Number.isInteger(value)) return groupDigits(fixedNumber(value, 0));
  if (magnitude >= 1) return groupDigits(fixedNumber(value, 3));
  const decimals = 2 - Math.floor(Math.log10(magnitude));
  return fixedNumber(value, Math.min(decimals, 20));
}

const BYTE_UNITS = ['KiB', 'MiB', 'GiB', 'TiB', 'PiB', 'EiB'];

// `value` in the unit's human form; `unit` is "bytes", "samples" or "plain".
function formatSize(value, unit) {
  if (unit === 'bytes') {
    if (!Number.isFinite(value) || Math.abs(value) < 1023.5)
      return groupedNumber(Number.isFinite(value) ? roundHalfEven(value) : value) + ' B';
    let scaled = value / 1024;
    let k = 0;
    while (Math.abs(scaled) >= 1023.95 && k + 1 < BYTE_UNITS.length) {
      scaled /= 1024;
      k++;
    }
    return fixedDigits(scaled, 1) + ' ' + BYTE_UNITS[k];
  }
  if (unit === 'samples') return groupedNumber(value) + (value === 1 ? ' sample' : ' samples');
  return groupedNumber(value);
}

// `part` as a share of `whole`; empty when `whole` is not positive.
function formatShare(part, whole) {
  if (!(whole > 0)) return '';
  if (!(part > 0)) return '0%';
  if (part >= whole) return '100%';
  const percent = (100 * part) / whole;
  let decimals = Math.max(0, 2 - Math.floor(Math.log10(percent)));
  let text = fixedNumber(percent, decimals);
  // Rounding must neither reach the whole nor lose a small share.
  while ((text === '100' || text === '0') && decimals < 30) text = fixedNumber(percent, ++decimals);
  return text + '%';
}
