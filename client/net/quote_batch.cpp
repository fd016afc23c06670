#include "client/net/quote_batch.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

struct Deferred {
  void* owner;
  QuoteBatch::Flush flush;
};

int g_depth = 0;
std::vector<Deferred>* g_flushing = nullptr;  // the list being flushed, if any
std::vector<Deferred>& Pending() {
  static std::vector<Deferred>* pending = new std::vector<Deferred>;
  return *pending;
}

}  // namespace

bool QuoteBatch::Active() { return g_depth > 0; }

void QuoteBatch::Defer(void* owner, Flush flush) {
  if (g_depth == 0 || !owner || !flush) return;
  for (const Deferred& d : Pending())
    if (d.owner == owner) return;
  Pending().push_back({owner, flush});
}

void QuoteBatch::Forget(void* owner) {
  for (std::vector<Deferred>* list : {&Pending(), g_flushing}) {
    if (!list) continue;
    for (Deferred& d : *list)
      if (d.owner == owner) d.owner = nullptr;
  }
}

QuoteBatch::Scope::Scope() { ++g_depth; }

QuoteBatch::Scope::~Scope() {
  // A nested batch runs in a nested message loop (a modal window inside a quote's handling),
  // which may last: what waits is painted at its end too, not only at the outermost one.
  --g_depth;
  // Taken out first: a flush may paint, and painting may run a nested batch of its own.
  std::vector<Deferred> due;
  due.swap(Pending());
  std::vector<Deferred>* outer = std::exchange(g_flushing, &due);
  // An owner flushed earlier in this loop may have dropped a later one (Forget).
  for (size_t i = 0; i < due.size(); ++i)
    if (due[i].owner) due[i].flush(due[i].owner);
  g_flushing = outer;
}

bool DeferredRepaints::Defer(int row) {
  if (!QuoteBatch::Active()) return false;
  if (!Holds(row)) {
    rows_.push_back(row);
    QuoteBatch::Defer(this, &DeferredRepaints::Flush);
  }
  return true;
}

bool DeferredRepaints::Holds(int row) const {
  // A handful of visible rows: a scan beats a set.
  for (int r : rows_)
    if (r == row) return true;
  return false;
}

void DeferredRepaints::Flush(void* self) {
  auto* d = static_cast<DeferredRepaints*>(self);
  std::vector<int> rows;
  rows.swap(d->rows_);
  for (int r : rows) d->paint_(r);
}
