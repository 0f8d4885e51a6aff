#include <strings.h>

#include <cstring>

#include "analysis/analysis.h"
#include "driver/diag.h"
#include "langfile/langfile.h"
#include "transduce/assembler.h"

// The sections in the only order in which they may appear; row 0 is the state before the
// first header.
const CfgSectionRow CfgSections[kSectionRows] = {
    {nullptr, nullptr, nullptr, nullptr},
    {"[Language]", LangEnter, LangLine, LangLeave},
    {"[Terminals]", nullptr, TermLine, TermLeave},
    {"[Nonterminals]", nullptr, NontLine, NontLeave},
    {"[OutTerms]", nullptr, OutTLine, nullptr},
    {"[Actions]", nullptr, SemALine, nullptr},
    {"[Productions]", nullptr, ProdLine, ProdLeave},
    {"[Keywords]", nullptr, KwdLine, nullptr},
    {"[Symbols]", nullptr, SymbLine, nullptr},
    {"[OutShapes]", nullptr, OutTShapeLine, nullptr},
    {"[Instructions]", nullptr, SemAsmLine, nullptr},
};

bool CfgIsHeader(const char* line) {
  if (line[0] != '[') return false;
  for (const char* p = line + 1; *p != '\0'; ++p) {
    if (!CfgIsSpace(static_cast<unsigned char>(*p))) return true;
  }
  return false;
}

Status CfgSection(Context& ctx, LanguageHandle handle, const char* header, int& row) {
  int found = -1;
  for (int r = row; r < kSectionRows; ++r) {
    if (CfgSections[r].Header != nullptr && strcasecmp(header, CfgSections[r].Header) == 0) {
      found = r;
      break;
    }
  }
  if (found < 0) {
    int earlier = -1;
    for (int r = 1; r < row; ++r) {
      if (strcasecmp(header, CfgSections[r].Header) == 0) earlier = r;
    }
    if (earlier > 0) {
      DiagText(ctx.Main.Diag,
               "%s cannot come after %s: the sections must follow the order [Language], "
               "[Terminals], [Nonterminals], [OutTerms], [Actions], [Productions], [Keywords], "
               "[Symbols], [OutShapes], [Instructions]",
               CfgSections[earlier].Header, CfgSections[row].Header);
    } else {
      DiagText(ctx.Main.Diag, "'%s' is not a section header", header);
    }
    return kBadSection;
  }
  if (CfgSections[row].Leave != nullptr) {
    Status st = CfgSections[row].Leave(ctx, handle);
    if (st != kOk) return st;
  }
  row = found;
  if (CfgSections[row].Enter != nullptr) return CfgSections[row].Enter(ctx, handle);
  return kOk;
}

namespace {

// Reads the lines of the language file by the line model and hands each to its section.
Status ReadLines(Context& ctx, LanguageHandle handle, Language& lang, ByteReader& in,
                 ByteWriter* listing) {
  char line[kLineMax + 1];
  char trimmed[kLineMax + 1];
  int row = 0;
  long count = 0;
  int c = ReaderGet(in);
  if (c == '\n') return kOk;  // an empty first line ends the reading at once
  while (c != -1) {
    CfgReadLine(in, c, line);
    if (in.Failed) return kReadError;  // the line was cut by the failure: do not handle it
    ++count;
    if (listing != nullptr) WriterPrintf(*listing, "CFG: %ld '%s'\n", count, line);
    CfgTrim(trimmed, line);
    if (trimmed[0] == '\0' || trimmed[0] == ';') return kOk;
    DiagClear(lang.Ses->Diag);
    Status st;
    if (CfgIsHeader(trimmed)) {
      st = CfgSection(ctx, handle, trimmed, row);
    } else if (CfgSections[row].Line != nullptr) {
      st = CfgSections[row].Line(lang, trimmed);
    } else {
      if (listing != nullptr) WriterPrintf(*listing, "*** Skipping config line: '%s'\n", trimmed);
      st = kOk;
    }
    if (st != kOk) {
      lang.Ses->Diag.LoadLine = count;
      lang.Ses->Diag.LoadRow = row;
      CopyCut(lang.Ses->Diag.LoadText, trimmed, sizeof lang.Ses->Diag.LoadText - 1);
      return st;
    }
    // The line end, empty lines and the blanks that begin the next line are skipped.
    do c = ReaderGet(in);
    while (c != -1 && CfgIsSpace(c));
  }
  return in.Failed ? kReadError : kOk;
}

// Opens the listing, unless it is the language file being read: false when there is none.
// The listing is optional, so a listing that cannot be had is a warning, not a failure.
bool OpenListing(ByteWriter& listing, const char* listName, const ByteReader& in, Session& ses) {
  if (listName[0] == '\0') return false;
  Diagnostic& why = ses.Diag;
  if (WriterOpen(listing, listName, why) == kOk) {
    if (SameFile(listing.Id, in.Id)) {
      WriterDiscard(listing);
      DiagNowTo(
          ses.Teller, listName,
          "warning: the listing is the same file as the language file; no listing is written");
      return false;
    }
    if (WriterTruncate(listing, why) == kOk) return true;
  }
  DiagNowTo(ses.Teller, listName, "warning: %s; no listing is written",
            why.Detail[0] != '\0' ? why.Detail : "it cannot be opened");
  DiagClear(why);
  return false;
}

// Reads the open language file into the slot `h`, with the listing when one is asked for. A
// listing that could not be written completely is told on standard error and kept in the
// record's ListStatus; it does not change the status of the load.
Status LoadInto(Context& ctx, LanguageHandle h, ByteReader& in, const char* listName) {
  Language& lang = *LangGet(ctx, h);
  lang.LangFile = in.Id;
  lang.LangPin = FilePin(in.Fd);
  ByteWriter listing{};
  bool haveListing = OpenListing(listing, listName, in, ctx.Main);
  Status st = ReadLines(ctx, h, lang, in, haveListing ? &listing : nullptr);
  if (haveListing) {
    lang.ListFile = listing.Id;
    if (WriterClose(listing) != kOk) {
      DiagNowTo(ctx.Main.Teller, listName, "the listing could not be written: %s",
                strerror(listing.Error));
      lang.ListStatus = kWriteError;
    }
  }
  return st;
}

}  // namespace

Status LangLoadFrom(Context& ctx, LanguageHandle& handle, ByteReader& in, const char* listName) {
  DiagClear(ctx.Main.Diag);
  Status st = LangNew(ctx, handle);
  if (st != kOk) return st;
  return LoadInto(ctx, handle, in, listName);
}

Status LangLoad(Context& ctx, LanguageHandle& handle, const char* langName, const char* listName) {
  DiagClear(ctx.Main.Diag);
  Status st = LangNew(ctx, handle);
  if (st != kOk) return st;
  ByteReader in;
  st = ReaderOpen(in, langName, ctx.Main.Diag);
  if (st != kOk) {
    LangFree(ctx, handle);
    handle = 0;
    return st;
  }
  st = LoadInto(ctx, handle, in, listName);
  Status closed = ReaderClose(in);
  return st != kOk ? st : closed;
}
