/* Learns a language file and translates each further argument by it, through the C interface. */
#include <quillop/quillop.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: embed_c LANGFILE TEXT...\n");
    return 2;
  }
  quillop_language* lang = quillop_language_new();
  if (lang == NULL) return 1;
  /* Stays NULL unless the call hands an outcome over; the loop below tests for that before
     counting. */
  quillop_outcome* outcome = NULL;
  int st = quillop_learn_file(lang, argv[1], &outcome);
  for (size_t i = 0; outcome != NULL && i < quillop_outcome_count(outcome); ++i) {
    const char* file;
    const char* text;
    long line, column;
    quillop_outcome_diagnostic(outcome, i, NULL, &file, &line, &column, &text);
    fprintf(stderr, "%s:%ld:%ld: %s\n", file, line, column, text);
  }
  quillop_outcome_free(outcome);
  /* A failed learn skips this loop and a failed translation ends it, so `st` still holds the first
     failure when it becomes the exit status. */
  for (int i = 2; st == 0 && i < argc; ++i) {
    char* target = NULL;
    size_t size = 0;
    st = quillop_translate_text(lang, argv[i], strlen(argv[i]), &target, &size, NULL);
    if (st == 0) {
      printf("%s\n", target);
    } else {
      fprintf(stderr, "%s: %s\n", argv[i], quillop_status_text(st));
    }
    /* Reached on failure too, when `target` may still be the NULL it started with. */
    quillop_free(target);
  }
  quillop_language_free(lang);
  return st;
}
