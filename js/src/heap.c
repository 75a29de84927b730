// SPDX-License-Identifier: MIT
// The libraries allocate nothing; the binding takes decoder states, reader
// memory and buffers from the module's heap. Live blocks are counted so that
// tests can check that every path through the wrapper gives its memory back.
#include <stdlib.h>

#include "binding.h"

static uint32_t liveBlocks;

void *adj_alloc(uint32_t bytes) {
    void *block = malloc(bytes != 0 ? bytes : 1);
    if (block != NULL) ++liveBlocks;
    return block;
}

void adj_free(void *block) {
    if (block == NULL) return;
    --liveBlocks;
    free(block);
}

uint32_t adj_live_blocks(void) { return liveBlocks; }
