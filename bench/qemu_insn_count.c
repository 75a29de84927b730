/* SPDX-License-Identifier: MIT */
/* A qemu-user TCG plugin that counts the guest instructions a program
 * executes, for bench/qemu-instructions-per-sample.sh. Loaded as
 *   qemu-aarch64 -plugin ./libqemu_insn_count.so -d plugin -D log prog ...
 * it writes one line, "insns total N", when the program exits.
 *
 * Debian's qemu-user (7.2) accepts plugins but ships no qemu-plugin.h, so the
 * few functions of the public plugin API used here are declared below, with
 * the types of API version 1 (stable since qemu 4.2; qemu-user exports the
 * functions and resolves them when it loads the plugin). Each translation
 * block adds its instruction count to one counter with an inline add: no
 * callback per instruction, and cheap enough for seconds of audio. The
 * counter is shared by all vCPUs, which is exact for the single-threaded
 * programs this counts. */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t; /* only ever passed by pointer */
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };

typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op, void *ptr,
                                              uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);
void qemu_plugin_outs(const char *string);

#define PLUGIN_EXPORT __attribute__((visibility("default")))

/* qemu refuses a plugin that does not state the API version it was written
 * for. */
PLUGIN_EXPORT int qemu_plugin_version = 1;

static uint64_t insn_count;

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &insn_count,
                                             (uint64_t)qemu_plugin_tb_n_insns(tb));
}

static void report_at_exit(qemu_plugin_id_t id, void *userdata) {
    char line[64];
    (void)id;
    (void)userdata;
    snprintf(line, sizeof line, "insns total %" PRIu64 "\n", insn_count);
    qemu_plugin_outs(line);
}

PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv) {
    (void)info;
    (void)argv;
    if (argc != 0) return -1; /* takes no arguments */
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, report_at_exit, NULL);
    return 0;
}
