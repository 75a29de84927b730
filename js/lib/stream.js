// SPDX-License-Identifier: MIT
// WavStream: a WAVE file decoded as its bytes arrive (fetch bodies, Node
// streams). The header is read by the WAVE reader from the first bytes, as
// soon as they reach the data chunk; the data then goes through a raw
// stream decoder. The fact rule is the reader's: the last block's padding is
// trimmed only when the count falls inside the last block, which shows only
// once a later block starts or the input ends, so frames past the count
// (less than a block) wait until then.
import { RawStream } from './decoder.js';
import { asBytes, copyIn, ready } from './instance.js';
import { infoFrom, openReader, readerErrorOf, warningsOf } from './wav.js';

// Reader errors that a longer prefix of the file may cure: the header is not
// all there yet.
const NOT_WAVE = 4;
const NEEDS_MORE = new Set([5, 7, 9, 10, 11]); // no fmt, no data, fmt cut, fact cut, ds64 cut
const KEPT_WARNINGS = 0x04 | 0x10; // size unknown, samples per block: facts of the header

const int16Frames = {
  make: (channels, frames) => new Int16Array(frames * channels),
  count: (a, channels) => a.length / channels,
  part: (a, channels, from, to) => a.slice(from * channels, to * channels),
  join: (a, b) => {
    if (a.length === 0) return b;
    const out = new Int16Array(a.length + b.length);
    out.set(a);
    out.set(b, a.length);
    return out;
  },
};

const float32Frames = {
  make: (channels, frames) => Array.from({ length: channels }, () => new Float32Array(frames)),
  count: (planes) => (planes.length ? planes[0].length : 0),
  part: (planes, channels, from, to) => planes.map((p) => p.slice(from, to)),
  join: (a, b) => {
    if (a.length === 0 || a[0].length === 0) return b;
    return a.map((p, c) => {
      const out = new Float32Array(p.length + b[c].length);
      out.set(p);
      out.set(b[c], p.length);
      return out;
    });
  },
};

/**
 * Decodes a WAVE file given in chunks of any size: decode(chunk) returns
 * the samples each chunk completes, end() the rest; together they equal
 * decodeWav() of the whole file. Also a TransformStream (readable,
 * writable) for pipeThrough.
 */
export class WavStream {
  #output;
  #shape;
  #pending = [];
  #pendingBytes = 0;
  #nextTry = 12;
  #raw = null;
  #facts = null;
  #info = null;
  #dataLeft = 0;
  #dataSeen = 0;
  #decoded = 0;
  #emitted = 0;
  #fact = 0;
  #bounded = false; // frames from the fact count on wait
  #releaseAt = 0;
  #waiting = null;
  #ended = false;
  #failed = null;
  #transform = null;

  constructor(options = {}) {
    const output = options.output ?? 'int16';
    if (output !== 'int16' && output !== 'float32') throw new TypeError("adpcmdec: output must be 'int16' or 'float32'");
    ready();
    this.#output = output;
    this.#shape = output === 'int16' ? int16Frames : float32Frames;
  }

  /**
   * null until the header has arrived; then the header's facts (frames:
   * what the data chunk's claimed size holds, null when it gives none);
   * after end(), the file's facts as wavInfo() gives them.
   */
  get info() {
    return this.#info;
  }

  /** Frames returned so far. */
  get frames() {
    return this.#emitted;
  }

  /** Decodes a chunk; returns the samples it completes (Int16Array, or Float32Array planes). */
  decode(chunk) {
    this.#check();
    const bytes = asBytes(chunk, 'chunk');
    try {
      if (this.#raw === null) return this.#header(bytes);
      return this.#data(bytes);
    } catch (e) {
      this.#fail(e);
      throw e;
    }
  }

  /**
   * The input is over: returns the samples still due under the fact rule,
   * settles info and frees the decoder. Throws when the header never came.
   */
  end() {
    this.#check();
    this.#ended = true;
    try {
      if (this.#raw === null) {
        // Whatever the reader makes of all there is decides.
        const out = this.#header(new Uint8Array(0), true);
        if (this.#raw === null) throw new Error('no data chunk');
        return this.#finish(out);
      }
      return this.#finish(this.#empty());
    } catch (e) {
      this.#fail(e);
      throw e;
    }
  }

  /** Gives the decoder's memory back without finishing. */
  free() {
    this.#raw?.free();
    this.#ended = true;
  }

  get writable() {
    return this.#stream().writable;
  }

  get readable() {
    return this.#stream().readable;
  }

  #stream() {
    if (this.#transform === null) {
      const frames = (out) => this.#shape.count(out, this.#channels());
      this.#transform = new TransformStream({
        transform: (chunk, controller) => {
          const out = this.decode(chunk);
          if (frames(out) > 0) controller.enqueue(out);
        },
        flush: (controller) => {
          const out = this.end();
          if (frames(out) > 0) controller.enqueue(out);
        },
        cancel: () => this.free(),
      });
    }
    return this.#transform;
  }

  #check() {
    if (this.#failed) throw this.#failed;
    if (this.#ended) throw new Error('adpcmdec: this WavStream has ended');
  }

  #fail(e) {
    this.#failed = e;
    this.#raw?.free();
  }

  // No samples: before the header, float output has no planes yet.
  #empty() {
    return this.#facts ? this.#shape.make(this.#channels(), 0) : this.#output === 'int16' ? new Int16Array(0) : [];
  }

  #channels() {
    return this.#facts ? this.#facts[1] : 1;
  }

  // Gathers the first bytes until the reader finds the data chunk in them.
  #header(bytes, last = false) {
    if (bytes.length > 0) {
      this.#pending.push(bytes.slice());
      this.#pendingBytes += bytes.length;
    }
    if (this.#pendingBytes < this.#nextTry && !last) return this.#empty();
    const prefix = new Uint8Array(this.#pendingBytes);
    let at = 0;
    for (const p of this.#pending) {
      prefix.set(p, at);
      at += p.length;
    }
    this.#pending = [prefix];
    const ex = ready();
    const input = copyIn(ex, prefix);
    let handle = 0;
    try {
      let facts;
      [handle, facts] = openReader(ex, input, prefix.length);
      const error = readerErrorOf(ex, handle, facts);
      if (error) {
        const code = ex.adj_wav_error(handle);
        const more = NEEDS_MORE.has(code) || (code === NOT_WAVE && prefix.length < 12);
        if (!more || last) throw error;
        // Trying again only once the prefix has grown by an eighth keeps a
        // long header in small chunks from being read over and over.
        this.#nextTry = prefix.length + Math.max(1, prefix.length >> 3);
        return this.#empty();
      }
      this.#start(ex, handle, facts);
    } finally {
      if (handle) ex.adj_wav_close(handle);
      ex.adj_free(input);
    }
    this.#pending = [];
    this.#pendingBytes = 0;
    return this.#data(prefix.subarray(this.#facts[6]));
  }

  #start(ex, handle, facts) {
    this.#raw = new RawStream(this, facts[1], (e, address) => e.adj_stream_init_wav(address, handle) !== 0, () => 'the decoder refuses the stream');
    this.#facts = facts;
    const claimed = facts[12];
    this.#dataLeft = claimed < 0 ? Infinity : claimed;
    if (facts[17]) {
      // Frames from the fact count on are kept back until a block starts at
      // or after it (then the count is not inside the last block) or the
      // input ends.
      this.#bounded = true;
      this.#fact = facts[13];
      this.#releaseAt = Math.ceil(this.#fact / facts[4]) * facts[4];
      this.#waiting = this.#shape.make(facts[1], 0);
    }
    const header = facts.slice();
    header[5] = facts[16]; // frames: what the claimed data holds
    header[7] = claimed;
    header[8] = facts[8] & KEPT_WARNINGS;
    header[15] = claimed < 0 ? -1 : ex.adj_blocks(facts[0], facts[1], facts[3], claimed);
    this.#info = { ...infoFrom(header), frames: header[5] < 0 ? null : header[5], dataBytes: claimed < 0 ? null : claimed };
    if (header[5] < 0) this.#info.duration = null;
    if (header[15] < 0) this.#info.blocks = null;
  }

  #data(bytes) {
    const take = Math.min(bytes.length, this.#dataLeft);
    this.#dataLeft -= take;
    this.#dataSeen += take;
    const fresh = this.#decodeBytes(bytes.subarray(0, take));
    const channels = this.#channels();
    const shape = this.#shape;
    const before = this.#decoded;
    this.#decoded += shape.count(fresh, channels);
    if (!this.#bounded) return this.#emit(fresh);
    if (this.#decoded > this.#releaseAt) {
      // A block starts at or after the count: every frame is kept.
      this.#bounded = false;
      const out = shape.join(this.#waiting, fresh);
      this.#waiting = null;
      return this.#emit(out);
    }
    const free = Math.max(0, Math.min(this.#decoded, this.#fact) - before);
    const n = shape.count(fresh, channels);
    this.#waiting = shape.join(this.#waiting, shape.part(fresh, channels, free, n));
    return this.#emit(free === n ? fresh : shape.part(fresh, channels, 0, free));
  }

  #emit(out) {
    this.#emitted += this.#shape.count(out, this.#channels());
    return out;
  }

  #decodeBytes(bytes) {
    const raw = this.#raw;
    const ex = raw.ex;
    const channels = this.#channels();
    const room = Math.ceil((2 * (ex.adj_stream_held(raw.live()) + bytes.length)) / channels);
    const out = this.#shape.make(channels, room);
    let frames = 0;
    raw.each(bytes, this.#output === 'float32', (at, samples) => {
      const n = samples / channels;
      if (this.#output === 'int16') {
        out.set(new Int16Array(ex.memory.buffer, at, samples), frames * channels);
      } else {
        out[0].set(new Float32Array(ex.memory.buffer, at, n), frames);
        if (channels === 2) out[1].set(new Float32Array(ex.memory.buffer, at + 4 * n, n), frames);
      }
      frames += n;
    });
    return frames === room ? out : this.#shape.part(out, channels, 0, frames);
  }

  // `out`: the last samples, already counted as returned.
  #finish(out) {
    const ex = this.#raw.ex;
    const f = this.#facts;
    const frames = ex.adj_count_frames(f[0], f[1], f[3], this.#dataSeen, f[17], f[13]);
    if (this.#waiting !== null) {
      out = this.#shape.join(out, this.#emit(this.#shape.part(this.#waiting, this.#channels(), 0, frames - this.#emitted)));
      this.#waiting = null;
    }
    let warnings = f[8] & KEPT_WARNINGS;
    if (f[12] >= 0 && this.#dataSeen < f[12]) warnings |= 0x01;
    if (this.#dataSeen % f[3] !== 0) warnings |= 0x08;
    if (f[17] && frames !== f[13]) warnings |= 0x02;
    this.#info = {
      ...this.#info,
      frames,
      blocks: ex.adj_blocks(f[0], f[1], f[3], this.#dataSeen),
      duration: frames / f[2],
      dataBytes: this.#dataSeen,
      ...warningsOf(warnings),
    };
    this.#raw.free();
    return out;
  }
}
