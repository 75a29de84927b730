// SPDX-License-Identifier: MIT
// encodeWav: 16-bit PCM WAVE bytes, the canonical 44-byte header and the
// samples little-endian, from interleaved Int16Array samples or from float
// planes (decodeWav's two output shapes, or its result itself).

const HEADER_BYTES = 44;

function sampleCount(value, what, min, max) {
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new RangeError(`adpcmdec: ${what} must be a whole number from ${min} to ${max}`);
  }
  return value;
}

// Floats to 16 bits: x * 32768, rounded and clamped, so that a decoded
// file's floats (s / 32768) give back its samples exactly.
function fromPlanes(planes, frames) {
  const channels = planes.length;
  const out = new Int16Array(frames * channels);
  for (let c = 0; c < channels; ++c) {
    const plane = planes[c];
    for (let f = 0, i = c; f < frames; ++f, i += channels) {
      const v = Math.round(plane[f] * 32768);
      out[i] = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
    }
  }
  return out;
}

/**
 * 16-bit PCM WAVE bytes. `audio`: interleaved Int16Array samples with
 * options.channels; an array of Float32Array planes (one per channel); or a
 * decodeWav() result, which brings its own sampleRate and channels.
 */
export function encodeWav(audio, options = {}) {
  let samples;
  let channels;
  let sampleRate = options.sampleRate;
  let declared = options.channels;
  if (audio && !ArrayBuffer.isView(audio) && !Array.isArray(audio) && typeof audio === 'object') {
    sampleRate ??= audio.sampleRate;
    declared ??= audio.channels;
    audio = audio.samples ?? audio.channelData;
  }
  if (audio instanceof Int16Array) {
    channels = sampleCount(declared ?? 1, 'channels', 1, 0xffff);
    if (audio.length % channels !== 0) throw new RangeError('adpcmdec: the sample count is not a whole number of frames');
    samples = audio;
  } else if (Array.isArray(audio) && audio.length > 0 && audio.every((p) => p instanceof Float32Array)) {
    channels = sampleCount(audio.length, 'channels', 1, 0xffff);
    const frames = audio[0].length;
    if (audio.some((p) => p.length !== frames)) throw new RangeError('adpcmdec: the planes differ in length');
    samples = fromPlanes(audio, frames);
  } else {
    throw new TypeError('adpcmdec: encodeWav takes an Int16Array, an array of Float32Array planes or a decodeWav() result');
  }
  sampleRate = sampleCount(sampleRate, 'sampleRate', 1, 0xffffffff);
  const dataBytes = samples.length * 2;
  if (dataBytes > 0xffffffff - (HEADER_BYTES - 8)) throw new RangeError('adpcmdec: too many samples for a RIFF file (4 GiB)');
  const bytes = new Uint8Array(HEADER_BYTES + dataBytes);
  const v = new DataView(bytes.buffer);
  const text = (at, s) => {
    for (let i = 0; i < s.length; ++i) bytes[at + i] = s.charCodeAt(i);
  };
  text(0, 'RIFF');
  v.setUint32(4, HEADER_BYTES - 8 + dataBytes, true);
  text(8, 'WAVEfmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true); // PCM
  v.setUint16(22, channels, true);
  v.setUint32(24, sampleRate, true);
  v.setUint32(28, (sampleRate * channels * 2) >>> 0, true);
  v.setUint16(32, channels * 2, true);
  v.setUint16(34, 16, true);
  text(36, 'data');
  v.setUint32(40, dataBytes, true);
  const little = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
  if (little) bytes.set(new Uint8Array(samples.buffer, samples.byteOffset, dataBytes), HEADER_BYTES);
  else for (let i = 0; i < samples.length; ++i) v.setInt16(HEADER_BYTES + 2 * i, samples[i], true);
  return bytes;
}
