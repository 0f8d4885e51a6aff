// Learns a language file once and translates each further argument by it, printing the
// targets; a failure prints its diagnostics and ends with the failure's status.
#include <quillop/quillop.hpp>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: embed LANGFILE TEXT...\n";
    return 2;
  }
  quillop::Language lang;
  quillop::Outcome learnt = lang.learnFile(argv[1]);
  if (!learnt.ok()) {
    for (const quillop::Diagnostic& d : learnt.diagnostics)
      std::cerr << d.file << ':' << d.line << ':' << d.column << ": " << d.text << '\n';
    return learnt.status;
  }
  for (int i = 2; i < argc; ++i) {
    std::string target;
    quillop::Outcome done =
        quillop::translate(lang, quillop::Input::text(argv[i]), quillop::Output::text(target));
    if (!done.ok()) {
      std::cerr << argv[i] << ": " << done.message << '\n';
      return done.status;
    }
    std::cout << target << '\n';
  }
  return 0;
}
