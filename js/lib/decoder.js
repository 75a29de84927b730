// SPDX-License-Identifier: MIT
// Raw block streams: the Decoder class, and the stream core that WavStream
// shares. A stream in the module is the decoder's state and the bytes of a
// cut unit (under 16); a forgotten one is freed when it is garbage-collected.
import { OUT_OF_MEMORY, asBytes, copyIn, ready } from './instance.js';

export const FORMAT_MS = 0x0002;
export const FORMAT_IMA = 0x0011;

const finalizer =
  typeof FinalizationRegistry === 'function'
    ? new FinalizationRegistry(({ ex, address }) => ex.adj_stream_free(address))
    : null;

// Why the decoder refuses a description: the cases its set-up tests. Any
// other block align is accepted, as the C library accepts it.
function describeRefusal(formatTag, channels, blockAlign, bitsPerSample) {
  if (formatTag !== FORMAT_MS && formatTag !== FORMAT_IMA) {
    return `format tag 0x${(formatTag >>> 0).toString(16).padStart(4, '0')} is neither Microsoft ADPCM (2) nor IMA ADPCM (0x11)`;
  }
  if (channels !== 1 && channels !== 2) return `${channels} channels (1 or 2 are supported)`;
  if (bitsPerSample !== 4) return `${bitsPerSample} bits per sample (ADPCM has 4)`;
  if (blockAlign === 0) return 'block align 0';
  return 'the decoder refuses the description';
}

function wholeField(value, what, max = 0xffffffff) {
  if (!Number.isInteger(value) || value < 0 || value > max) {
    throw new TypeError(`adpcmdec: ${what} must be a whole number from 0 to ${max}`);
  }
  return value;
}

/**
 * A stream in the module: `setUp(ex, address)` initialises it and returns
 * false when the decoder refuses; `owner` is the object whose collection
 * frees it.
 */
export class RawStream {
  constructor(owner, channels, setUp, refusal) {
    const ex = ready();
    const address = ex.adj_stream_alloc();
    if (address === 0) throw new RangeError(`${OUT_OF_MEMORY} (no room for another decoder)`);
    let accepted = false;
    try {
      accepted = setUp(ex, address);
    } finally {
      if (!accepted) ex.adj_stream_free(address);
    }
    if (!accepted) throw new Error(`unsupported stream: ${refusal()}`);
    this.ex = ex;
    this.address = address;
    this.channels = channels;
    this.owner = owner;
    if (finalizer) finalizer.register(owner, { ex, address }, owner);
  }

  live() {
    if (this.address === 0) throw new Error('adpcmdec: this decoder has been freed');
    return this.address;
  }

  /**
   * Decodes a chunk and hands each piece of output to `take(heapAddress,
   * samples)`: int16 samples, or with `float` planar floats (left plane,
   * then right, `samples / channels` each). The heap view is valid only
   * during the call.
   */
  each(bytes, float, take) {
    const address = this.live();
    const ex = this.ex;
    const piece = ex.adj_stream_capacity();
    let offset = 0;
    do {
      const n = Math.min(piece, bytes.length - offset);
      new Uint8Array(ex.memory.buffer, ex.adj_stream_input(address), n).set(bytes.subarray(offset, offset + n));
      offset += n;
      const got = ex.adj_stream_decode(address, n);
      if (got > 0) take(float ? ex.adj_stream_output_f32(got, this.channels) : ex.adj_stream_output(), got);
    } while (offset < bytes.length);
  }

  /** The interleaved samples a chunk completes. */
  decode(bytes) {
    const ex = this.ex;
    // At most four output bytes (two samples) per input byte.
    const samples = new Int16Array(2 * (ex.adj_stream_held(this.live()) + bytes.length));
    let count = 0;
    this.each(bytes, false, (at, got) => {
      samples.set(new Int16Array(ex.memory.buffer, at, got), count);
      count += got;
    });
    return count === samples.length ? samples : samples.slice(0, count);
  }

  flush() {
    this.ex.adj_stream_flush(this.live());
  }

  free() {
    if (this.address === 0) return;
    if (finalizer) finalizer.unregister(this.owner);
    this.ex.adj_stream_free(this.address);
    this.address = 0;
  }
}

/**
 * Decodes a raw ADPCM block stream (the bytes of a WAVE data chunk) in
 * chunks of any size. Bytes of a unit cut by a chunk's end are kept for the
 * next call.
 */
export class Decoder {
  #stream;

  constructor(description) {
    if (description === null || typeof description !== 'object') {
      throw new TypeError('adpcmdec: Decoder needs { formatTag, channels, sampleRate, blockAlign, extra }');
    }
    const { formatTag, channels, sampleRate = 0, blockAlign, bitsPerSample = 4 } = description;
    wholeField(formatTag, 'formatTag');
    wholeField(channels, 'channels', 0xffff);
    wholeField(sampleRate, 'sampleRate');
    wholeField(blockAlign, 'blockAlign', 0xffff);
    wholeField(bitsPerSample, 'bitsPerSample', 0xffff);
    const extra = description.extra === undefined || description.extra === null ? new Uint8Array(0) : asBytes(description.extra, 'extra');
    if (extra.length > 0xffff) throw new RangeError('adpcmdec: extra data longer than 65535 bytes');
    ready();
    this.#stream = new RawStream(this, channels, (ex, address) => {
      const extraAddress = copyIn(ex, extra);
      try {
        return ex.adj_stream_init(address, formatTag, channels, sampleRate, blockAlign, bitsPerSample, extraAddress, extra.length) !== 0;
      } finally {
        ex.adj_free(extraAddress);
      }
    }, () => describeRefusal(formatTag, channels, blockAlign, bitsPerSample));
  }

  /** 1 or 2; decode() returns samples interleaved left, right. */
  get channels() {
    return this.#stream.channels;
  }

  /** Decodes a chunk; returns the interleaved samples it completes. */
  decode(chunk) {
    this.#stream.live();
    return this.#stream.decode(asBytes(chunk, 'chunk'));
  }

  /**
   * Forgets the bytes of a cut unit and starts the next chunk at a block
   * header: call it after a seek in the stream.
   */
  flush() {
    this.#stream.flush();
  }

  /** Gives the decoder's memory back; the Decoder is unusable afterwards. */
  free() {
    this.#stream.free();
  }
}
