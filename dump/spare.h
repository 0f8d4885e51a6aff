// The explanations and warnings on standard error are extra to a run: they use the standard
// containers, and when memory runs out while one is made it stops short, so that the run ends
// with its own status instead of an exception.
#pragma once

#include <new>

template <class Body>
void Spare(Body&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    // What was said so far stands; the rest is left out.
  }
}
