/* A qemu-arm plugin that counts the instructions a program executes inside the regions
 * it marks, and estimates the ARM920T's cycles for them.
 *
 *   qemu-arm -plugin libkorvanecount.so,begin=SYM,end=SYM[,start=on][,skip=PREFIX]
 *            [,out=FILE][,profile=N] PROGRAM
 *
 * Entering the function named begin opens a region on the thread that enters it;
 * entering the one named end closes it. With start=on the program's first instruction
 * opens a region too (the start-up, up to the first end). Marker functions must be leaf
 * functions of the program itself (not of a shared library: qemu knows only the
 * program's symbols), entered only at their start. Blocks of functions whose (mangled)
 * names start with the skip prefix are not counted: the virtual console's emulation of
 * the display and the blitter, which the console does in hardware. Code outside the
 * program (a shared library, or a stub without a symbol) is counted as the program's code
 * that ran last on the thread is: what skipped code calls in a library is not counted.
 *
 * Out: one line "region THREAD INSNS CYCLES" per closed region, in the order they
 * closed, then "total INSNS CYCLES" over all regions; with profile=N, the N blocks (by
 * their function, or their address outside the program) that executed most
 * instructions inside regions, as "profile INSNS NAME".
 *
 * The cycle estimate follows the instruction timings of the ARM9TDMI core (ARM9TDMI
 * Technical Reference Manual, "Instruction Cycle Timings"; the ARM920T adds caches
 * around that core): one cycle an instruction, and on top
 *   - a taken branch, or any write to the pc: 2 more cycles (the refilled pipeline);
 *   - a load whose register the next instruction uses: 1 more (a byte or halfword
 *     load: 2 more, or 1 when the instruction after next uses it);
 *   - LDM/STM: one cycle a register moved (at least 2);
 *   - MUL/MLA: 2 more; the long multiplies (UMULL, SMULL, UMLAL, SMLAL): 3 more.
 * Cache misses, the write buffer and memory wait states are not modelled: the estimate
 * is the cycles of a program whose code and data stay in the caches. The count is
 * exact; the estimate never replaces it. Thumb instructions count one cycle each. */
#include <qemu-plugin.h>

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum { MAX_THREADS = 256, MAX_REGIONS = 1 << 20 };

struct block {
    uint64_t start, end; /* first instruction's address; the address after the last */
    uint32_t insns;      /* instructions in the block */
    uint32_t cycles;     /* the estimate for one pass, taken branches aside */
    const char* symbol;  /* its function in the program, or NULL */
    uint64_t hits;       /* passes inside regions (profile) */
    int skipped;         /* not counted (skip=) */
    struct block* next;  /* every block translated, for the profile */
};

struct thread {
    int open;               /* a region is open */
    uint64_t insns, cycles; /* of the open region */
    uint64_t last_end;      /* where the last block on this thread would fall through to */
    int in_skipped;         /* the program's last block on this thread was a skipped one */
};

static struct thread threads[MAX_THREADS];
static const char* begin_symbol;
static const char* end_symbol;
static const char* skip_prefix;
static int from_start;
static const char* out_path;
static int profile_rows;
static int started;

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct block* blocks;
static struct {
    unsigned thread;
    uint64_t insns, cycles;
} regions[MAX_REGIONS];
static size_t region_count;

/* ---- The cycle model ---- */

static uint32_t arm_word(const struct qemu_plugin_insn* insn) {
    const uint8_t* b = qemu_plugin_insn_data(insn);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

/* What the model needs of one ARM instruction. */
struct decoded {
    int loaded_reg;  /* the register a single load writes, or -1 */
    int narrow_load; /* the load is a byte or halfword one */
    uint32_t reads;  /* registers the instruction reads (a mask) */
    uint32_t extra;  /* cycles beyond one, taken branches and interlocks aside */
};

static uint32_t bit(uint32_t w, int at) {
    return 1u << ((w >> at) & 15);
}

static struct decoded decode_arm(uint32_t w) {
    struct decoded d = {-1, 0, 0, 0};
    const uint32_t cond = w >> 28;
    if (cond == 15) return d; /* unconditional space: no ARMv4T instruction lives here */
    const uint32_t op = (w >> 25) & 7;
    if (op == 5) return d;                /* B, BL: the taken branch is seen when it runs */
    if ((w & 0x0ffffff0) == 0x012fff10) { /* BX */
        d.reads = bit(w, 0);
        return d;
    }
    if (op == 0 && (w & 0x90) == 0x90 && (w & 0x60) == 0) { /* multiplies, swaps */
        if ((w & 0x0fc000f0) == 0x00000090) {               /* MUL, MLA */
            d.extra = 2;
            d.reads = bit(w, 0) | bit(w, 8) | ((w >> 21) & 1 ? bit(w, 12) : 0);
        } else if ((w & 0x0f8000f0) == 0x00800090) { /* UMULL, SMULL, UMLAL, SMLAL */
            d.extra = 3;
            d.reads = bit(w, 0) | bit(w, 8) | ((w >> 21) & 1 ? bit(w, 12) | bit(w, 16) : 0);
        } else { /* SWP, SWPB */
            d.extra = 1;
            d.reads = bit(w, 0) | bit(w, 16);
        }
        return d;
    }
    if (op == 0 && (w & 0x90) == 0x90) { /* LDRH, STRH, LDRSB, LDRSH */
        d.reads = bit(w, 16) | (((w >> 22) & 1) ? 0 : bit(w, 0));
        if ((w >> 20) & 1) {
            d.loaded_reg = (int)((w >> 12) & 15);
            d.narrow_load = 1;
        } else {
            d.reads |= bit(w, 12);
        }
        return d;
    }
    if (op == 0 || op == 1) { /* data processing, MRS, MSR */
        const uint32_t opcode = (w >> 21) & 15;
        const int moves = opcode == 13 || opcode == 15; /* MOV, MVN: no first operand */
        d.reads = (moves ? 0 : bit(w, 16));
        if (op == 0) {
            d.reads |= bit(w, 0);
            if ((w >> 4) & 1) d.reads |= bit(w, 8), d.extra = 1; /* a register shift */
        }
        return d;
    }
    if (op == 2 || op == 3) { /* LDR, STR, LDRB, STRB */
        d.reads = bit(w, 16) | (op == 3 ? bit(w, 0) : 0);
        if ((w >> 20) & 1) {
            d.loaded_reg = (int)((w >> 12) & 15);
            d.narrow_load = (w >> 22) & 1;
            if (d.loaded_reg == 15) d.extra = 2, d.loaded_reg = -1; /* a load into the pc */
        } else {
            d.reads |= bit(w, 12);
        }
        return d;
    }
    if (op == 4) { /* LDM, STM */
        const uint32_t list = w & 0xffff;
        const uint32_t n = (uint32_t)__builtin_popcount(list);
        d.reads = bit(w, 16) | (((w >> 20) & 1) ? 0 : list);
        d.extra = n > 2 ? n - 1 : 1;
        return d;
    }
    return d; /* coprocessor instructions, SWI: one cycle */
}

/* The static cycles of a block: every instruction, its extra cycles and its
 * load-use interlocks inside the block. */
static uint32_t block_cycles(struct qemu_plugin_tb* tb, size_t n) {
    uint32_t cycles = 0;
    struct decoded before = {-1, 0, 0, 0}, before_that = {-1, 0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        cycles += 1;
        if (qemu_plugin_insn_size(insn) != 4) {
            before_that = before;
            before = (struct decoded){-1, 0, 0, 0};
            continue;
        }
        const struct decoded d = decode_arm(arm_word(insn));
        cycles += d.extra;
        if (before.loaded_reg >= 0 && (d.reads >> before.loaded_reg & 1))
            cycles += before.narrow_load ? 2 : 1;
        else if (before_that.loaded_reg >= 0 && before_that.narrow_load &&
                 (d.reads >> before_that.loaded_reg & 1))
            cycles += 1;
        before_that = before;
        before = d;
    }
    return cycles;
}

/* ---- Regions ---- */

static void close_region(unsigned index) {
    struct thread* t = &threads[index];
    if (!t->open) return;
    t->open = 0;
    pthread_mutex_lock(&lock);
    if (region_count < MAX_REGIONS) {
        regions[region_count].thread = index;
        regions[region_count].insns = t->insns;
        regions[region_count].cycles = t->cycles;
        ++region_count;
    }
    pthread_mutex_unlock(&lock);
}

static void open_region(unsigned index) {
    struct thread* t = &threads[index];
    t->open = 1;
    t->insns = 0;
    t->cycles = 0;
}

enum marker { NO_MARKER, BEGIN_MARKER, END_MARKER };

static void entered_marker(unsigned int index, void* data) {
    if (index >= MAX_THREADS) return;
    switch ((enum marker)(uintptr_t)data) {
        case BEGIN_MARKER:
            open_region(index);
            break;
        case END_MARKER:
            close_region(index);
            break;
        default:
            break;
    }
}

static void block_executed(unsigned int index, void* data) {
    struct block* b = data;
    if (index >= MAX_THREADS) return;
    struct thread* t = &threads[index];
    if (from_start && !started) {
        /* The program's first block opens the start-up region. */
        pthread_mutex_lock(&lock);
        if (!started) started = 1, open_region(index);
        pthread_mutex_unlock(&lock);
    }
    /* Library code belongs to the program code that called it. */
    if (b->symbol != NULL) t->in_skipped = b->skipped;
    if (t->open && !t->in_skipped) {
        t->insns += b->insns;
        t->cycles += b->cycles;
        /* The block before this one ended in a branch that was taken (or another write
         * to the pc): this one does not follow it in memory. */
        if (t->last_end != 0 && b->start != t->last_end) t->cycles += 2;
        if (profile_rows > 0) __atomic_fetch_add(&b->hits, 1, __ATOMIC_RELAXED);
    }
    t->last_end = b->end;
}

static enum marker marker_of(const char* symbol) {
    if (symbol == NULL) return NO_MARKER;
    if (begin_symbol && strcmp(symbol, begin_symbol) == 0) return BEGIN_MARKER;
    if (end_symbol && strcmp(symbol, end_symbol) == 0) return END_MARKER;
    return NO_MARKER;
}

static void block_translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    if (n == 0) return;
    struct block* b = calloc(1, sizeof *b);
    if (b == NULL) abort();
    struct qemu_plugin_insn* first = qemu_plugin_tb_get_insn(tb, 0);
    struct qemu_plugin_insn* last = qemu_plugin_tb_get_insn(tb, n - 1);
    b->start = qemu_plugin_insn_vaddr(first);
    b->end = qemu_plugin_insn_vaddr(last) + qemu_plugin_insn_size(last);
    b->insns = (uint32_t)n;
    b->cycles = block_cycles(tb, n);
    b->symbol = qemu_plugin_insn_symbol(first);
    b->skipped = skip_prefix != NULL && b->symbol != NULL &&
                 strncmp(b->symbol, skip_prefix, strlen(skip_prefix)) == 0;
    pthread_mutex_lock(&lock);
    b->next = blocks;
    blocks = b;
    pthread_mutex_unlock(&lock);

    qemu_plugin_register_vcpu_tb_exec_cb(tb, block_executed, QEMU_PLUGIN_CB_NO_REGS, b);
    /* A block that starts a marker function is its entry: markers have no calls, so
     * no block starts inside one. The marker acts after the block is counted. */
    const enum marker m = marker_of(b->symbol);
    if (m != NO_MARKER)
        qemu_plugin_register_vcpu_insn_exec_cb(first, entered_marker, QEMU_PLUGIN_CB_NO_REGS,
                                               (void*)(uintptr_t)m);
}

/* ---- The report ---- */

struct profile_row {
    const char* symbol;
    uint64_t start;
    uint64_t insns;
};

static int by_insns(const void* a, const void* b) {
    const uint64_t x = ((const struct profile_row*)a)->insns;
    const uint64_t y = ((const struct profile_row*)b)->insns;
    return x < y ? 1 : x > y ? -1 : 0;
}

static void write_profile(FILE* out) {
    size_t n = 0, used = 0;
    for (struct block* b = blocks; b; b = b->next) ++n;
    struct profile_row* rows = calloc(n + 1, sizeof *rows);
    if (rows == NULL) return;
    /* Blocks of one function are summed; blocks outside the program stand alone. */
    for (struct block* b = blocks; b; b = b->next) {
        if (b->hits == 0) continue;
        const uint64_t insns = b->hits * b->insns;
        size_t i = 0;
        if (b->symbol != NULL)
            while (i < used && !(rows[i].symbol && strcmp(rows[i].symbol, b->symbol) == 0)) ++i;
        else
            while (i < used && !(rows[i].symbol == NULL && rows[i].start == b->start)) ++i;
        if (i == used) rows[used++] = (struct profile_row){b->symbol, b->start, 0};
        rows[i].insns += insns;
    }
    qsort(rows, used, sizeof *rows, by_insns);
    for (size_t i = 0; i < used && i < (size_t)profile_rows; ++i) {
        if (rows[i].symbol)
            fprintf(out, "profile %llu %s\n", (unsigned long long)rows[i].insns, rows[i].symbol);
        else
            fprintf(out, "profile %llu block@0x%llx\n", (unsigned long long)rows[i].insns,
                    (unsigned long long)rows[i].start);
    }
    free(rows);
}

static void program_ended(qemu_plugin_id_t id, void* data) {
    (void)id;
    (void)data;
    FILE* out = out_path ? fopen(out_path, "w") : stderr;
    if (out == NULL) out = stderr;
    uint64_t insns = 0, cycles = 0;
    for (size_t i = 0; i < region_count; ++i) {
        fprintf(out, "region %u %llu %llu\n", regions[i].thread,
                (unsigned long long)regions[i].insns, (unsigned long long)regions[i].cycles);
        insns += regions[i].insns;
        cycles += regions[i].cycles;
    }
    fprintf(out, "total %llu %llu\n", (unsigned long long)insns, (unsigned long long)cycles);
    if (profile_rows > 0) write_profile(out);
    if (out != stderr) fclose(out);
}

static const char* value_of(const char* arg, const char* key) {
    const size_t n = strlen(key);
    return strncmp(arg, key, n) == 0 && arg[n] == '=' ? arg + n + 1 : NULL;
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                           char** argv) {
    (void)info;
    for (int i = 0; i < argc; ++i) {
        const char* v;
        if ((v = value_of(argv[i], "begin")))
            begin_symbol = v;
        else if ((v = value_of(argv[i], "end")))
            end_symbol = v;
        else if ((v = value_of(argv[i], "start")))
            from_start = strcmp(v, "on") == 0;
        else if ((v = value_of(argv[i], "skip")))
            skip_prefix = v;
        else if ((v = value_of(argv[i], "out")))
            out_path = v;
        else if ((v = value_of(argv[i], "profile")))
            profile_rows = atoi(v);
        else {
            fprintf(stderr, "korvanecount: unknown argument %s\n", argv[i]);
            return -1;
        }
    }
    if (!begin_symbol || !end_symbol) {
        fprintf(stderr, "korvanecount: give begin= and end=\n");
        return -1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, block_translated);
    qemu_plugin_register_atexit_cb(id, program_ended, NULL);
    return 0;
}
