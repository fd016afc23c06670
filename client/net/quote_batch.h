// Pushed quotes arrive in batches: everything the push link decodes in one receive event. A
// view that repaints per quote defers the repaint while a batch runs and paints once when the
// batch ends, so that under a fast push the last quote of a row wins and the frames between
// are never drawn; the data itself takes every quote. GUI thread only.
#pragma once

#include <functional>
#include <vector>

class QuoteBatch {
 public:
  using Flush = void (*)(void* owner);

  // Whether a batch is running now.
  static bool Active();
  // Has flush(owner) run once when the running batch (or a nested one) ends; further calls for
  // the same owner until then add nothing. Outside a batch nothing is kept: the caller paints
  // at once.
  static void Defer(void* owner, Flush flush);
  // Drops what owner deferred (an owner going away).
  static void Forget(void* owner);

  // A batch from construction to destruction; the end of a nested one (a nested message loop)
  // also paints what waits.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
};

// The rows of one view whose repaint waits for the end of the running batch, each painted once
// then by paint(row).
class DeferredRepaints {
 public:
  explicit DeferredRepaints(std::function<void(int)> paint) : paint_(std::move(paint)) {}
  ~DeferredRepaints() { QuoteBatch::Forget(this); }
  DeferredRepaints(const DeferredRepaints&) = delete;
  DeferredRepaints& operator=(const DeferredRepaints&) = delete;

  // Inside a batch: keeps row for the batch's end and returns true. Outside one: false, and the
  // caller paints at once.
  bool Defer(int row);
  // Whether row waits for the running batch's end.
  bool Holds(int row) const;

 private:
  static void Flush(void* self);
  std::function<void(int)> paint_;
  std::vector<int> rows_;
};
