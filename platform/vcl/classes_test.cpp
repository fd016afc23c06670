/*
 * Checks the component tree, the free-notification links, Set, the rectangle helpers and
 * ClassName. Probe is the instrument for the component tests: it records the last removed
 * component, counts insertions and, while gLog points at a vector, logs its name on destruction.
 * The tests mix heap probes, which an owner or the test deletes, with stack probes, whose scope
 * end is part of what is exercised.
 */
#include "platform/vcl/classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only the first test sets this, and it resets it to null before its local vector goes; other
// probes then log nothing.
std::vector<std::string>* gLog = nullptr;

class Probe : public TComponent {
 public:
  // The base constructor has already inserted the probe by the time Name is set, so an owner
  // handling opInsert sees an empty name.
  Probe(TComponent* owner, const char* name) : TComponent(owner) { Name = name; }
  ~Probe() override {
    if (gLog) gLog->push_back(std::string("~") + Name.c_str());
  }
  TComponent* removed = nullptr;
  int inserts = 0;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    if (op == opRemove) removed = c;
    if (op == opInsert) ++inserts;
    TComponent::Notification(c, op);
  }
};

TEST(ComponentTest, OwnerDeletesItsComponentsLastFirstAndFindsThemByName) {
  std::vector<std::string> log;
  gLog = &log;
  auto* form = new Probe(nullptr, "Form1");
  auto* a = new Probe(form, "Button1");
  auto* b = new Probe(form, "Panel1");
  new Probe(b, "Label1");
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->Components(1), b);
  EXPECT_EQ(form->Components(2), nullptr);
  EXPECT_EQ(form->FindComponent("button1"), a);
  EXPECT_EQ(form->FindComponent("Label1"), nullptr);  // owned by Panel1, not by the form
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(form->inserts, 2);
  delete form;
  // A Probe logs in its own destructor body, before ~TComponent deletes its children, so each
  // owner precedes what it owns: Panel1 comes before Label1, and Button1, inserted first, comes
  // last.
  EXPECT_EQ(log, (std::vector<std::string>{"~Form1", "~Panel1", "~Label1", "~Button1"}));
  gLog = nullptr;
}

TEST(ComponentTest, DeletedComponentLeavesItsOwnerAndNotifiesSiblingsAndFreeNotifies) {
  Probe form(nullptr, "Form1");
  Probe other(nullptr, "Other");
  auto* a = new Probe(&form, "A");
  auto* b = new Probe(&form, "B");
  a->FreeNotification(&other);
  delete a;
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(form.removed, a);
  EXPECT_EQ(b->removed, a);
  EXPECT_EQ(other.removed, a);
  // Removed by hand: no owner any more, not deleted with the form.
  form.RemoveComponent(b);
  EXPECT_EQ(b->Owner(), nullptr);
  // The new owner deletes b when it goes out of scope, so the test needs no delete of its own.
  other.InsertComponent(b);
  EXPECT_EQ(b->Owner(), &other);
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(ComponentTest, FreeNotificationIsUnlinkedWhenEitherSideGoes) {
  Probe keeper(nullptr, "Keeper");
  {
    Probe watched(nullptr, "Watched");
    watched.FreeNotification(&keeper);
  }
  // The pointer is only compared with null; the component it names is already gone.
  EXPECT_NE(keeper.removed, nullptr);
  auto* watcher = new Probe(nullptr, "W");
  keeper.FreeNotification(watcher);
  delete watcher;  // keeper must not notify a deleted component later
  keeper.removed = nullptr;
}

TEST(SetTest, ShiftStateAndAnchorsBehaveAsVclSets) {
  TShiftState s = TShiftState() << ssShift << ssCtrl;
  EXPECT_TRUE(s.Contains(ssShift));
  EXPECT_TRUE(s.Contains(ssCtrl));
  EXPECT_FALSE(s.Contains(ssAlt));
  s >> ssShift;
  EXPECT_EQ(s, TShiftState() << ssCtrl);
  EXPECT_TRUE((s * (TShiftState() << ssAlt)).Empty());
  EXPECT_EQ((s + TShiftState{ssDouble}), (TShiftState{ssCtrl, ssDouble}));
  TAnchors all{akLeft, akTop, akRight, akBottom};
  EXPECT_EQ((all - TAnchors{akRight, akBottom}), (TAnchors{akLeft, akTop}));
  EXPECT_EQ(TAnchors::FromBits(all.ToBits()), all);
}

TEST(GeometryTest, RectsAreRightAndBottomExclusive) {
  TRect r = Bounds(10, 20, 30, 40);
  EXPECT_EQ(r, Rect(10, 20, 40, 60));
  EXPECT_EQ(r.Width(), 30);
  EXPECT_EQ(r.Height(), 40);
  EXPECT_TRUE(r.Contains(Point(10, 20)));
  EXPECT_FALSE(r.Contains(Point(40, 20)));
  EXPECT_FALSE(r.Contains(Point(10, 60)));
  RECT* raw = &r;
  EXPECT_EQ(raw->right, 40);
  // The two corners carry the exclusive edges unchanged, so they rebuild the same rectangle.
  EXPECT_EQ(TRect(r.TopLeft(), r.BottomRight()), r);
}

TEST(ObjectTest, ClassNameIsTheMostDerivedName) {
  Probe p(nullptr, "x");
  TObject* o = &p;
  EXPECT_EQ(o->ClassName(), AnsiString("Probe"));
}

}  // namespace
