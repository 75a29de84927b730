// SPDX-License-Identifier: MIT
// The page: opened or dropped files are decoded with the adpcmdec package
// (its page script, adpcmdec-page.js, defines window.adpcmdec), described,
// drawn, played through Web Audio and offered as 16-bit PCM WAV downloads.
// ADPCM files go through the package; PCM and float WAVE files, which its
// reader describes but does not decode, are read here.
(function () {
  'use strict';

  const $ = (selector, within) => (within || document).querySelector(selector);
  const status = $('#status');
  const pageError = $('#page-error');
  const filesBox = $('#files');
  const input = $('#file-input');
  const dropZone = $('#drop-zone');
  const SEEK_STEP = 5; // seconds per arrow key

  function showPageError(message) {
    pageError.textContent = message;
    pageError.hidden = false;
  }
  window.addEventListener('error', (e) => showPageError(`Something went wrong: ${e.message}`));
  window.addEventListener('unhandledrejection', (e) => showPageError(`Something went wrong: ${(e.reason && e.reason.message) || e.reason}`));

  const lib = window.adpcmdec;
  if (!lib) {
    status.textContent = '';
    input.disabled = true;
    showPageError('The decoder script adpcmdec-page.js did not load. It should be beside this page; ' +
      'the package build writes it: npm --prefix js ci && npm --prefix js run page');
    return;
  }

  const ready = lib.init().then(
    (how) => {
      status.textContent = `Decoder ready (WebAssembly${how.simd ? ' with SIMD' : ''}). Open or drop WAV files.`;
    },
    (e) => {
      status.textContent = '';
      showPageError(`The decoder could not start: ${e.message}`);
      throw e;
    },
  );

  const count = (n) => n.toLocaleString('en');

  // ---- Web Audio: one context for the page, one file playing at a time.
  let audio = null;
  let playing = null;
  let current = null; // the file the keyboard acts on

  function audioContext() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) throw new Error('this browser has no Web Audio');
      audio = new Context();
      const note = () => { document.body.dataset.audioState = audio.state; };
      audio.addEventListener('statechange', note);
      note();
    }
    return audio;
  }

  function clock(seconds) {
    const m = Math.floor(seconds / 60);
    const s = seconds - m * 60;
    return `${m}:${s.toFixed(3).padStart(6, '0')}`;
  }

  // ---- PCM and float WAVE files: the reader's description of the file
  // (dataOffset, dataBytes, blockAlign, bits) is enough to read them.
  function readPcm(bytes, info) {
    const { formatTag, channels, blockAlign, bitsPerSample, sampleRate, dataOffset } = info;
    const width = blockAlign / channels;
    const kinds = { '1:1': 'u8', '1:2': 's16', '1:3': 's24', '1:4': 's32', '3:4': 'f32', '3:8': 'f64' };
    const kind = kinds[`${formatTag}:${width}`];
    if (!kind || channels < 1 || !Number.isInteger(width) || info.frames === null || sampleRate === 0) return null;
    const frames = info.frames;
    const view = new DataView(bytes.buffer, bytes.byteOffset + dataOffset, frames * blockAlign);
    const read = {
      u8: (at) => (view.getUint8(at) - 128) / 128,
      s16: (at) => view.getInt16(at, true) / 32768,
      s24: (at) => ((view.getUint8(at) | (view.getUint8(at + 1) << 8) | (view.getInt8(at + 2) << 16))) / 8388608,
      s32: (at) => view.getInt32(at, true) / 2147483648,
      f32: (at) => view.getFloat32(at, true),
      f64: (at) => view.getFloat64(at, true),
    }[kind];
    const channelData = Array.from({ length: channels }, () => new Float32Array(frames));
    for (let f = 0; f < frames; ++f) {
      for (let c = 0; c < channels; ++c) channelData[c][f] = read(f * blockAlign + c * width);
    }
    const name = formatTag === 3 ? `IEEE float, ${bitsPerSample}-bit` : `PCM, ${bitsPerSample}-bit`;
    return { decoded: { sampleRate, channels, frames, channelData }, format: `${name} (format tag ${formatTag})`, warnings: [] };
  }

  // ---- Warnings in plain words; the reader's own words on hover.
  function plainWarnings(info) {
    const out = [];
    const cut = info.warningCodes.includes('cut-short');
    info.warningCodes.forEach((code, i) => {
      let detail = info.warnings[i];
      let text = null;
      if (code === 'cut-short') {
        // A cut file's fact count no longer falls in its last block: the
        // same story, told once.
        const fact = info.warningCodes.indexOf('fact-ignored');
        if (fact >= 0) detail += `; ${info.warnings[fact]}`;
        text = info.claimedFrames !== null
          ? `The file ends early: ${count(info.frames)} of ${count(info.claimedFrames)} samples are there.`
          : 'The file ends early.';
      } else if (code === 'fact-ignored') {
        if (!cut) text = `The length the file states (${count(info.factFrames)} samples) does not fit its audio; all ${count(info.frames)} samples are kept.`;
      } else if (code === 'size-unknown') {
        text = 'The file does not say how long its audio is (a recording that was never finished?); it is read to its end.';
      } else if (code === 'partial-block') {
        if (!cut) text = 'The audio stops part-way through a block; the samples up to there are kept.';
      } else if (code === 'frames-per-block') {
        text = `The header says ${count(info.declaredFramesPerBlock)} samples per block, but its blocks hold ${count(info.framesPerBlock)}; they are decoded as they are.`;
      }
      if (text) out.push({ text, detail });
    });
    return out;
  }

  // ---- One file
  class FileView {
    constructor(file) {
      this.file = file;
      this.node = $('#file-template').content.firstElementChild.cloneNode(true);
      $('.file-name', this.node).textContent = file.name;
      filesBox.append(this.node);
      this.offset = 0; // seconds into the file where playback (re)starts
      this.source = null;
      this.startedAt = 0;
      this.buffer = null;
      this.node.addEventListener('pointerdown', () => { current = this; });
      this.node.addEventListener('focusin', () => { current = this; });
    }

    fail(message) {
      this.node.dataset.state = 'error';
      const box = $('.file-error', this.node);
      box.textContent = `Cannot decode this file: ${message}`;
      box.hidden = false;
      $('.file-body', this.node).hidden = true;
      if (current === this) current = null;
    }

    async load() {
      let facts;
      try {
        const bytes = new Uint8Array(await this.file.arrayBuffer());
        await ready;
        facts = this.read(bytes);
      } catch (e) {
        this.fail(e.message || String(e));
        return;
      }
      Object.assign(this, facts);
      this.show();
      this.node.dataset.state = 'ready';
      if (!current) current = this;
    }

    read(bytes) {
      let info;
      try {
        info = lib.wavInfo(bytes);
      } catch (e) {
        const pcm = e.info ? readPcm(bytes, e.info) : null;
        if (!pcm) throw e;
        return { ...pcm, blocks: null };
      }
      const what = info.format === 'ima' ? 'IMA ADPCM (format tag 0x11)' : 'Microsoft ADPCM (format tag 2)';
      return {
        decoded: lib.decodeWav(bytes, { output: 'float32' }),
        format: `${what}, ${info.framesPerBlock} samples in ${info.blockAlign}-byte blocks`,
        blocks: info.blocks,
        warnings: plainWarnings(info),
      };
    }

    show() {
      const { decoded } = this;
      const n = this.node;
      $('.fact-format', n).textContent = this.format;
      $('.fact-channels', n).textContent = decoded.channels === 2 ? '2 (stereo)' : decoded.channels === 1 ? '1 (mono)' : String(decoded.channels);
      $('.fact-rate', n).textContent = `${count(decoded.sampleRate)} Hz`;
      $('.fact-blocks', n).textContent = this.blocks === null ? '—' : count(this.blocks);
      $('.duration', n).textContent = `${this.duration().toFixed(3)} s`;
      $('.fact-frames', n).textContent = `(${count(decoded.frames)} samples per channel)`;
      const box = $('.fact-warnings', n);
      box.replaceChildren();
      if (this.warnings.length === 0) box.textContent = 'none';
      else box.append(document.createElement('ul'));
      for (const w of this.warnings) {
        const item = document.createElement('li');
        item.textContent = w.text;
        item.title = `The reader says: ${w.detail}`;
        box.firstChild.append(item);
      }
      box.classList.toggle('has-warnings', this.warnings.length > 0);
      $('.file-body', n).hidden = false;

      const waves = $('.waves', n);
      this.canvases = [];
      for (let c = 0; c < decoded.channels; ++c) {
        const canvas = document.createElement('canvas');
        canvas.title = decoded.channels === 2 ? (c === 0 ? 'left' : 'right') : decoded.channels === 1 ? 'mono' : `channel ${c + 1}`;
        waves.insertBefore(canvas, $('.cursor', waves));
        this.canvases.push(canvas);
      }
      this.draw();
      waves.addEventListener('click', (e) => {
        const box = waves.getBoundingClientRect();
        this.seek(Math.max(0, Math.min(1, (e.clientX - box.left) / box.width)) * this.duration());
      });
      const play = $('.play', n);
      if (decoded.frames === 0) {
        play.disabled = true;
        play.title = 'This file holds no samples to play.';
      }
      play.addEventListener('click', () => this.toggle());
      $('.save', n).addEventListener('click', () => this.save());
      this.showPosition();
    }

    duration() {
      return this.decoded.frames / this.decoded.sampleRate;
    }

    // Per channel and pixel column: the lowest and highest sample.
    draw() {
      const { channelData, frames } = this.decoded;
      const ratio = window.devicePixelRatio || 1;
      this.canvases.forEach((canvas, c) => {
        const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
        const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
        canvas.width = width;
        canvas.height = height;
        const g = canvas.getContext('2d');
        g.fillStyle = getComputedStyle(document.documentElement).getPropertyValue('--wave') || '#2f7d6d';
        const mid = height / 2;
        const plane = channelData[c];
        for (let x = 0; x < width; ++x) {
          const from = Math.floor((x * frames) / width);
          const to = Math.max(from + 1, Math.floor(((x + 1) * frames) / width));
          let lo = 1;
          let hi = -1;
          for (let f = from; f < to && f < frames; ++f) {
            const v = plane[f];
            if (v < lo) lo = v;
            if (v > hi) hi = v;
          }
          if (lo > hi) continue;
          const top = mid - hi * mid;
          const bottom = mid - lo * mid;
          g.fillRect(x, top, 1, Math.max(1, bottom - top));
        }
      });
    }

    position() {
      if (!this.source) return this.offset;
      return Math.min(this.duration(), this.offset + (audio.currentTime - this.startedAt));
    }

    showPosition() {
      const at = this.position();
      $('.position', this.node).textContent = `${clock(at)} / ${clock(this.duration())}`;
      $('.cursor', this.node).style.left = `${(100 * at) / (this.duration() || 1)}%`;
      if (this.source) requestAnimationFrame(() => this.showPosition());
    }

    toggle() {
      current = this;
      if (this.source) this.pause();
      else this.play();
    }

    play() {
      if (this.decoded.frames === 0) return;
      try {
        const ctx = audioContext();
        if (playing && playing !== this) playing.pause();
        if (!this.buffer) {
          const { channels, frames, sampleRate, channelData } = this.decoded;
          this.buffer = ctx.createBuffer(channels, frames, sampleRate);
          channelData.forEach((plane, c) => this.buffer.copyToChannel(plane, c));
        }
        if (this.offset >= this.duration()) this.offset = 0;
        const source = ctx.createBufferSource();
        source.buffer = this.buffer;
        source.connect(ctx.destination);
        source.addEventListener('ended', () => {
          if (this.source !== source) return;
          this.source = null;
          this.offset = 0;
          this.node.dataset.playing = 'false';
          $('.play', this.node).textContent = 'Play';
          playing = null;
          this.showPosition();
        });
        ctx.resume();
        source.start(0, this.offset);
        this.source = source;
        this.startedAt = ctx.currentTime;
        playing = this;
        this.node.dataset.playing = 'true';
        $('.play', this.node).textContent = 'Pause';
        this.showPosition();
      } catch (e) {
        this.fail(`cannot play: ${e.message}`);
      }
    }

    pause() {
      if (!this.source) return;
      this.offset = this.position();
      const source = this.source;
      this.source = null;
      source.stop();
      if (playing === this) playing = null;
      this.node.dataset.playing = 'false';
      $('.play', this.node).textContent = 'Play';
      this.showPosition();
    }

    seek(seconds) {
      current = this;
      const wasPlaying = Boolean(this.source);
      this.pause();
      this.offset = Math.max(0, Math.min(this.duration(), seconds));
      if (wasPlaying) this.play();
      else this.showPosition();
    }

    save() {
      const blob = new Blob([lib.encodeWav(this.decoded)], { type: 'audio/wav' });
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `${this.file.name.replace(/\.wav$/i, '')}.pcm.wav`;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }
  }

  function open(files) {
    for (const file of files) new FileView(file).load();
  }

  // Space plays or pauses the current file (the last one used), the arrow
  // keys move it by SEEK_STEP seconds. A focused button already answers
  // space itself, and the file input keeps its keys.
  document.addEventListener('keydown', (e) => {
    if (!current || current.node.dataset.state !== 'ready' || e.altKey || e.ctrlKey || e.metaKey) return;
    const tag = e.target && e.target.tagName;
    if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return;
    if (e.key === ' ' && tag !== 'BUTTON') {
      e.preventDefault();
      current.toggle();
    } else if (e.key === 'ArrowLeft' || e.key === 'ArrowRight') {
      e.preventDefault();
      current.seek(current.position() + (e.key === 'ArrowLeft' ? -SEEK_STEP : SEEK_STEP));
    }
  });

  input.addEventListener('change', () => {
    open(Array.from(input.files));
    input.value = '';
  });
  for (const type of ['dragenter', 'dragover']) {
    document.addEventListener(type, (e) => {
      e.preventDefault();
      dropZone.classList.add('over');
    });
  }
  document.addEventListener('dragleave', (e) => {
    if (e.target === document.documentElement || e.relatedTarget === null) dropZone.classList.remove('over');
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    dropZone.classList.remove('over');
    if (e.dataTransfer && e.dataTransfer.files.length) open(Array.from(e.dataTransfer.files));
  });
})();
