// Preloaded into tolvenar-cmd to find secrets left behind in memory.
//
// Every block handed to free() (and the old block of a moving realloc) is
// searched for the secrets before it goes back to the allocator, over its
// whole usable size, spare capacity included; each hit is written to the
// report with the call stack that freed it. At exit every writable mapping of
// the process (heap, anonymous memory, stacks, data) is searched as well,
// which also finds copies that were never freed.
//
// Environment:
//   SECRET_SCAN_REPORT   file that receives the report lines
//   SECRET_SCAN_SECRETS  label=hex[,label=hex...]: the byte strings to look for
//   SECRET_SCAN_PROGRAM  scan only in a process whose program has this file
//                        name (the library is inherited by every child)
//   SECRET_SCAN_KEY      label:vault-file:password-hex: also look for the key
//                        derived from that password and the file's salt; it is
//                        derived at start when the file exists (so frees are
//                        searched too) and otherwise at exit.
//
// Report lines:
//   free LABEL SIZE FRAME...         FRAME = module+0xOFFSET or symbol
//   exit LABEL ADDRESS REGION KIND   KIND = freed-block, stack or live
#define _GNU_SOURCE
#include <argon2.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

extern void __libc_free(void*);
extern void* __libc_malloc(size_t);

enum { max_secrets = 8, max_secret_length = 512, max_freed = 4096, max_frames = 24 };

struct Secret {
    char label[32];
    unsigned char bytes[max_secret_length];
    size_t length;
};

struct FreedBlock {
    uintptr_t start;
    uintptr_t end;
};

static struct Secret secrets[max_secrets];
static size_t secret_count;
static struct FreedBlock freed[max_freed];
static size_t freed_count;
static int report_fd = -1;
static int active;
static __thread int inside;

static char key_label[32];
static char key_file[1024];
static unsigned char key_password[max_secret_length];
static size_t key_password_length;

static void say(const char* text) {
    if (report_fd >= 0) {
        ssize_t ignored = write(report_fd, text, strlen(text));
        (void)ignored;
    }
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static size_t decode_hex(const char* text, size_t text_length, unsigned char* out, size_t room) {
    size_t length = 0;
    for (size_t i = 0; i + 1 < text_length && length < room; i += 2) {
        int high = hex_value(text[i]);
        int low = hex_value(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        out[length++] = (unsigned char)(high * 16 + low);
    }
    return length;
}

static void add_secret(const char* label, size_t label_length, const unsigned char* bytes,
                       size_t length) {
    if (secret_count >= max_secrets || length == 0 || length > max_secret_length)
        return;
    struct Secret* secret = &secrets[secret_count++];
    if (label_length >= sizeof secret->label)
        label_length = sizeof secret->label - 1;
    memcpy(secret->label, label, label_length);
    secret->label[label_length] = 0;
    memcpy(secret->bytes, bytes, length);
    secret->length = length;
}

static void parse_secrets(const char* list) {
    unsigned char bytes[max_secret_length];
    while (list && *list) {
        const char* end = strchr(list, ',');
        size_t item = end ? (size_t)(end - list) : strlen(list);
        const char* equals = memchr(list, '=', item);
        if (equals) {
            size_t label_length = (size_t)(equals - list);
            size_t length = decode_hex(equals + 1, item - label_length - 1, bytes, sizeof bytes);
            add_secret(list, label_length, bytes, length);
        }
        list = end ? end + 1 : NULL;
    }
    explicit_bzero(bytes, sizeof bytes);
}

// The key of a v1 vault file: Argon2id over the password and the 32 salt bytes
// that follow the three prefix bytes.
static int derive_key_from_file(void) {
    if (!key_file[0])
        return 0;
    int fd = open(key_file, O_RDONLY);
    if (fd < 0)
        return 0;
    unsigned char head[35];
    ssize_t got = read(fd, head, sizeof head);
    close(fd);
    if (got != (ssize_t)sizeof head)
        return 0;
    // Straight into the table of secrets: no copy of the key on this stack.
    if (secret_count >= max_secrets)
        return 0;
    struct Secret* secret = &secrets[secret_count];
    if (argon2id_hash_raw(1, 16384, 1, key_password, key_password_length, head + 3, 32,
                          secret->bytes, 32) != ARGON2_OK) {
        return 0;
    }
    secret->length = 32;
    snprintf(secret->label, sizeof secret->label, "%s", key_label);
    ++secret_count;
    key_file[0] = 0;
    return 1;
}

static void parse_key(const char* spec) {
    if (!spec)
        return;
    const char* first = strchr(spec, ':');
    const char* last = strrchr(spec, ':');
    if (!first || first == last)
        return;
    size_t label_length = (size_t)(first - spec);
    size_t file_length = (size_t)(last - first - 1);
    if (label_length >= sizeof key_label || file_length >= sizeof key_file)
        return;
    memcpy(key_label, spec, label_length);
    memcpy(key_file, first + 1, file_length);
    key_password_length = decode_hex(last + 1, strlen(last + 1), key_password, sizeof key_password);
}

static int is_own_memory(uintptr_t address) {
    uintptr_t own[][2] = {
        {(uintptr_t)secrets, (uintptr_t)secrets + sizeof secrets},
        {(uintptr_t)key_password, (uintptr_t)key_password + sizeof key_password},
    };
    for (size_t i = 0; i < sizeof own / sizeof own[0]; ++i) {
        if (address >= own[i][0] && address < own[i][1])
            return 1;
    }
    return 0;
}

static void describe_frame(void* address, char* out, size_t room) {
    Dl_info info;
    if (dladdr(address, &info) && info.dli_fname) {
        const char* module = strrchr(info.dli_fname, '/');
        module = module ? module + 1 : info.dli_fname;
        snprintf(out, room, " %s+0x%lx", module,
                 (unsigned long)((uintptr_t)address - (uintptr_t)info.dli_fbase));
    } else {
        snprintf(out, room, " ?%p", address);
    }
}

static void search_block(void* block) {
    size_t size = malloc_usable_size(block);
    for (size_t s = 0; s < secret_count; ++s) {
        if (!memmem(block, size, secrets[s].bytes, secrets[s].length))
            continue;
        char line[4096];
        int used = snprintf(line, sizeof line, "free %s %zu", secrets[s].label, size);
        void* frames[max_frames];
        int depth = backtrace(frames, max_frames);
        for (int f = 1; f < depth && used < (int)sizeof line - 128; ++f) {
            describe_frame(frames[f], line + used, sizeof line - (size_t)used);
            used += (int)strlen(line + used);
        }
        snprintf(line + used, sizeof line - (size_t)used, "\n");
        say(line);
        if (freed_count < max_freed) {
            freed[freed_count].start = (uintptr_t)block;
            freed[freed_count].end = (uintptr_t)block + size;
            ++freed_count;
        }
    }
}

void free(void* block) {
    if (block && active && !inside) {
        inside = 1;
        search_block(block);
        inside = 0;
    }
    __libc_free(block);
}

// A moving realloc releases the old block inside the allocator, out of reach of
// free(); do the move here so the old block is searched like any other.
void* realloc(void* block, size_t size) {
    if (!block)
        return __libc_malloc(size);
    if (size == 0) {
        free(block);
        return NULL;
    }
    size_t old_size = malloc_usable_size(block);
    if (size <= old_size)
        return block;
    void* moved = __libc_malloc(size);
    if (!moved)
        return NULL;
    memcpy(moved, block, old_size);
    free(block);
    return moved;
}

static const char* kind_of(uintptr_t address, const char* region) {
    for (size_t i = 0; i < freed_count; ++i) {
        if (address >= freed[i].start && address < freed[i].end)
            return "freed-block";
    }
    return strstr(region, "[stack") ? "stack" : "live";
}

static const uintptr_t page_size = 4096;

static void search_range(uintptr_t start, uintptr_t end, const char* region) {
    for (size_t s = 0; s < secret_count; ++s) {
        const unsigned char* at = (const unsigned char*)start;
        const unsigned char* stop = (const unsigned char*)end;
        while (at < stop) {
            const unsigned char* hit =
                memmem(at, (size_t)(stop - at), secrets[s].bytes, secrets[s].length);
            if (!hit)
                break;
            if (!is_own_memory((uintptr_t)hit)) {
                char out[1024];
                snprintf(out, sizeof out, "exit %s %p %.400s %s\n", secrets[s].label, (void*)hit,
                         region[0] ? region : "[anonymous]", kind_of((uintptr_t)hit, region));
                say(out);
            }
            at = hit + 1;
        }
    }
}

static void search_mappings(void) {
    // A desktop application maps a few hundred files.
    static char maps[1 << 20];
    int fd = open("/proc/self/maps", O_RDONLY);
    if (fd < 0)
        return;
    size_t length = 0;
    ssize_t got;
    while (length < sizeof maps - 1 &&
           (got = read(fd, maps + length, sizeof maps - 1 - length)) > 0) {
        length += (size_t)got;
    }
    close(fd);
    maps[length] = 0;

    Dl_info self;
    dladdr((void*)search_mappings, &self);

    for (char* line = strtok(maps, "\n"); line; line = strtok(NULL, "\n")) {
        unsigned long start, end;
        char perms[5] = {0};
        int offset = 0;
        if (sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, perms, &offset) < 3)
            continue;
        const char* region = line + offset;
        if (perms[0] != 'r' || perms[1] != 'w')
            continue;
        if (strstr(region, "[vvar") || strstr(region, "[vsyscall"))
            continue;
        if (self.dli_fname && strcmp(region, self.dli_fname) == 0)
            continue;
        // Only pages that are in memory: a web engine reserves many gigabytes
        // it never touches, and reading them would take minutes.
        uintptr_t run_start = 0;
        for (uintptr_t page = start; page <= end; page += page_size) {
            int resident = 0;
            if (page < end) {
                unsigned char state = 0;
                resident = mincore((void*)page, page_size, &state) == 0 && (state & 1);
            }
            if (resident && !run_start)
                run_start = page;
            if (!resident && run_start) {
                search_range(run_start, page, region);
                run_start = 0;
            }
        }
    }
}

static int is_scanned_program(void) {
    const char* wanted = getenv("SECRET_SCAN_PROGRAM");
    if (!wanted)
        return 1;
    char program[4096];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length < 0)
        return 0;
    program[length] = 0;
    const char* name = strrchr(program, '/');
    return strcmp(name ? name + 1 : program, wanted) == 0;
}

__attribute__((constructor)) static void start_scan(void) {
    const char* report = getenv("SECRET_SCAN_REPORT");
    if (!report || !is_scanned_program())
        return;
    report_fd = open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    parse_secrets(getenv("SECRET_SCAN_SECRETS"));
    parse_key(getenv("SECRET_SCAN_KEY"));
    inside = 1;
    derive_key_from_file();
    void* frames[2];
    backtrace(frames, 2);  // loads the unwinder now rather than inside free()
    inside = 0;
    active = 1;
    say("start\n");
}

__attribute__((destructor(101))) static void finish_scan(void) {
    if (!active)
        return;
    inside = 1;
    derive_key_from_file();
    search_mappings();
    say("done\n");
    active = 0;
    inside = 0;
}
