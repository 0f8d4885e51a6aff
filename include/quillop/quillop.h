/* Quillop's C interface: opaque handles and plain status codes, for C programs and for other
 * languages' foreign function interfaces.
 *
 *   quillop_language* lang = quillop_language_new();
 *   if (quillop_learn_file(lang, "sums.lng", NULL) == 0) {
 *     char* target = NULL;
 *     size_t size = 0;
 *     int st = quillop_translate_text(lang, "1+2+3", 5, &target, &size, NULL);
 *     ...  st == 0, target holds "1 2 + 3 + " (size bytes, and a terminating zero)
 *     quillop_free(target);
 *   }
 *   quillop_language_free(lang);
 *
 * Or both phases at once, as the command runs them (see quillop_run_options):
 *
 *   quillop_run_options o;
 *   quillop_run_options_init(&o);
 *   o.language = "sums.lng"; o.source = "in.txt"; o.target = "out.txt";
 *   int st = quillop_run(&o, NULL);
 *
 * Every function that can fail returns a status: 0 on success, the status code of the failure
 * (1 to 86) otherwise; 1 also when memory runs out, 72 for a NULL language and 34 for a NULL
 * text, name or result pointer that the function needs. A function given a quillop_outcome** that
 * is not NULL stores there a new outcome (even on success), which the caller frees with
 * quillop_outcome_free.
 *
 * Thread rules: a learnt language may be used by any number of translations at the same time,
 * on any threads; learning into it and freeing it must not overlap any other use of it.
 * Outcomes and texts returned belong to the caller. No function writes to the standard
 * streams or ends the process. */
#ifndef QUILLOP_QUILLOP_H
#define QUILLOP_QUILLOP_H

#include <stddef.h>

#include "quillop/version.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quillop_language quillop_language;
typedef struct quillop_outcome quillop_outcome;

/* Receives text in pieces, in order; `user` is passed through. */
typedef void (*quillop_write_fn)(void* user, const char* data, size_t size);

/* Severity of a diagnostic. */
enum { QUILLOP_ERROR = 0, QUILLOP_WARNING = 1, QUILLOP_NOTE = 2 };

/* The version of the library, "MAJOR.MINOR". */
const char* quillop_version(void);
/* The message of a status code, as the command's outcome lines print it. */
const char* quillop_status_text(int status);

/* A language that is not learnt yet; NULL without memory. */
quillop_language* quillop_language_new(void);
void quillop_language_free(quillop_language* lang);

/* Reads and learns a language file (from a path, or from `size` bytes of text named `name`).
 * A language learnt before is given up first. */
int quillop_learn_file(quillop_language* lang, const char* path, quillop_outcome** outcome);
int quillop_learn_text(quillop_language* lang, const char* text, size_t size, const char* name,
                       quillop_outcome** outcome);

/* Translates the source file into the target file. */
int quillop_translate_file(const quillop_language* lang, const char* source, const char* target,
                           quillop_outcome** outcome);
/* Translates `size` bytes of source text; on return *target (freed with quillop_free) holds
 * the target, *target_size its bytes, with a zero after them. On a failure it holds what was
 * written before it. */
int quillop_translate_text(const quillop_language* lang, const char* source, size_t size,
                           char** target, size_t* target_size, quillop_outcome** outcome);
/* The general form: the target goes to `write`, the trace to `trace` (either may be NULL). */
int quillop_translate(const quillop_language* lang, const char* source, size_t size,
                      const char* name, quillop_write_fn write, void* write_user,
                      quillop_write_fn trace, void* trace_user, quillop_outcome** outcome);

/* What a run of both phases, as the command runs them, is given. A plain record that grows at
 * its end: `size` is sizeof(quillop_run_options) as the caller was built with, set by
 * quillop_run_options_init, which also sets every other field to its default (zero bytes are
 * the defaults, apart from `size`). A library newer than the caller takes the fields past
 * `size` as their defaults; fields past what the library knows are ignored. */
typedef struct quillop_run_options {
  size_t size;
  const char* language; /* the language file; NULL: "default.lng" */
  const char* source;   /* the source file; NULL: "src.def" */
  const char* target;   /* the target file; NULL or "": status 6, none was named */
  const char* listing;  /* the listing file; NULL or "": no listing */
  /* What the command prints on standard output (banner, phase lines, trace); NULL: not made
   * at all, nor is the trace. */
  quillop_write_fn console;
  void* console_user;
  /* The diagnostics as text (the command's standard error); NULL: only in the outcome. */
  quillop_write_fn messages;
  void* messages_user;
  int colour;      /* not 0: escape sequences around places, severities and carets */
  int no_warnings; /* not 0: the explained warnings are left out of `messages` */
  int dump;        /* not 0: after the run, the dump of what was learnt (what -d prints) ... */
  quillop_write_fn dump_to; /* ... here; NULL: into `console` */
  void* dump_user;
} quillop_run_options;

/* Sets `options` to the defaults and its size. */
void quillop_run_options_init(quillop_run_options* options);
/* Learns the language file and translates the source into the target, as the command does with
 * these names; the status is that of the phase that failed (the listing's when it could not be
 * written). 34 for NULL options or a size smaller than the first version of the record. */
int quillop_run(const quillop_run_options* options, quillop_outcome** outcome);

/* Frees a text returned by quillop_translate_text. */
void quillop_free(void* text);

/* The parts of an outcome. The texts live as long as the outcome. */
int quillop_outcome_status(const quillop_outcome* outcome);
const char* quillop_outcome_message(const quillop_outcome* outcome);
size_t quillop_outcome_count(const quillop_outcome* outcome);
/* The i-th diagnostic (0-based); any pointer may be NULL. Returns 0, or 83 for no such one. */
int quillop_outcome_diagnostic(const quillop_outcome* outcome, size_t i, int* severity,
                               const char** file, long* line, long* column, const char** text);
void quillop_outcome_free(quillop_outcome* outcome);

#ifdef __cplusplus
}
#endif

#endif
