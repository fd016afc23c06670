#!/usr/bin/env python3
"""The pages hold to the code: docs/keys.md names every key of the hotkey table and of every view's
and dialog's key handlers, with the modifiers the code tests and no others, says what each key
does in the words of what the code does, and names every kind of mouse action a view takes; every
picture and page a page links exists, and each picture stays small enough to read on a slow
link."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
failures = []


def fail(text):
    failures.append(text)


# ---- the code's text --------------------------------------------------------------------------

_sources = {}


def source(path):
    """A source file with its comments and the insides of its string literals blanked (so that
    neither braces nor words in them count), kept at its length."""
    if path not in _sources:
        text = (root / path).read_text(encoding="utf-8")

        def blank(m):
            s = m.group(0)
            if s.startswith("/"):
                return re.sub(r"[^\n]", " ", s)
            return s[0] + re.sub(r"[^\n]", " ", s[1:-1]) + s[-1]

        _sources[path] = re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', blank, text, flags=re.S)
    return _sources[path]


def raw(path):
    return (root / path).read_text(encoding="utf-8")


def closing(text, at):
    """The index of the bracket that closes the one at `at`."""
    pairs = {"{": "}", "(": ")", "[": "]"}
    stack = []
    for j in range(at, len(text)):
        c = text[j]
        if c in pairs:
            stack.append(pairs[c])
        elif stack and c == stack[-1]:
            stack.pop()
            if not stack:
                return j
    return len(text)


DEFINITION = re.compile(r"^(?=[A-Za-z])[^;{}()\n]*?\b((?:\w+::)?~?\w+)\(", re.M)


_definitions = {}


def definitions(path):
    """(name, body start, body end) of every function defined at the start of a line."""
    if path not in _definitions:
        _definitions[path] = _find_definitions(path)
    return _definitions[path]


def _find_definitions(path):
    text = source(path)
    out = []
    for m in DEFINITION.finditer(text):
        end = closing(text, m.end() - 1)
        rest = re.match(r"[^;{]*\{", text[end + 1:])
        if not rest or re.search(r"[=;]", text[m.start():m.end()]):
            continue
        body = end + 1 + rest.end() - 1
        out.append((m.group(1), body, closing(text, body)))
    return out


def function_body(path, name):
    """The text of the function defined as `name(` in path, by its braces."""
    for n, a, b in definitions(path):
        if n == name:
            return source(path)[a:b + 1]
    fail(f"{path}: no function {name}")
    return ""


def enclosing(path, at):
    for n, a, b in definitions(path):
        if a <= at <= b:
            return n
    return None


def class_of(name):
    return name.split("::")[0] if name and "::" in name else None


# ---- key handlers -----------------------------------------------------------------------------
#
# A handler is named "Class::Function" (a function whose name ends in KeyDown), "Class: Control->
# OnKeyDown" (a lambda set as the handler, in the class's functions) or "Class::Function:
# WM_KEYDOWN" (that case of a window procedure). A handler that tests no key itself only passes
# the key on: the functions it passes it to are the handlers.

KEY_VARS = r"(?:\bkey_?|\bk|\bKey|\bd|Msg\.wParam|msg\.wParam|Message\.WParam|m\.WParam|\bwParam)"


def tests_keys(body):
    return bool(re.search(r"\bVK_(?!CONTROL|SHIFT|MENU)\w+|case '.':|DigitOf\(", body))


def lambda_body(text, at):
    """The body of the lambda whose capture list starts at `at`."""
    params = text.index("(", closing(text, at))
    brace = text.index("{", closing(text, params))
    return brace, closing(text, brace)


def case_text(text, at):
    """The statements of a case from `at` up to the next label or the one that leaves it."""
    i, parts = at, []
    while True:
        kind, _, end = Walk.statement(text, i)
        if kind in (None, "label"):
            break
        parts.append(text[i:end])
        i = end
        if kind == "simple" and re.match(r"\s*(return|break)\b", parts[-1]):
            break
    return "{" + "".join(parts) + "}"


def discovered_handlers():
    """{handler name: (path, body)} of every key handler under client/, tests left out."""
    found = {}
    for file in sorted((root / "client").rglob("*.cpp")):
        if file.name.endswith("_test.cpp"):
            continue
        path = str(file.relative_to(root))
        text = source(path)
        if "KeyDown" not in text and "WM_KEYDOWN" not in text:
            continue
        for name, a, b in definitions(path):
            if re.search(r"KeyDown2?$", name):
                found[name] = (path, text[a:b + 1])
        for m in re.finditer(r"(?:(\w+)->)?OnKeyDown2?\s*=\s*(\[|(\w+);)", text):
            owner = class_of(enclosing(path, m.start())) or path
            target = f"{m.group(1)}->OnKeyDown" if m.group(1) else "OnKeyDown"
            at = m.start(2)
            if m.group(3):  # a lambda kept in a variable first
                var = re.search(r"auto\s+" + m.group(3) + r"\s*=\s*\[", text[:m.start()])
                if not var:
                    continue
                at = var.end() - 1
            a, b = lambda_body(text, at)
            found[f"{owner}: {target}"] = (path, text[a:b + 1])
        for m in re.finditer(r"case WM_KEYDOWN:", text):
            found[f"{enclosing(path, m.start())}: WM_KEYDOWN"] = (path, case_text(text, m.end()))
    # Pass-ons: the functions given the key are the handlers.
    for name, (path, body) in list(found.items()):
        if tests_keys(body):
            continue
        del found[name]
        owner = name.split(":")[0]
        for callee in re.findall(r"\b(\w+)\([^;]*" + KEY_VARS + r"[^;]*\)", body):
            full = f"{owner}::{callee}"
            if full != name and any(n == full for n, _, _ in definitions(path)):
                found.setdefault(full, (path, function_body(path, full)))
    return {n: v for n, v in found.items() if tests_keys(v[1])}


VK_NAMES = {
    "RETURN": "Enter", "ESCAPE": "Esc", "PRIOR": "PageUp", "NEXT": "PageDown", "HOME": "Home",
    "END": "End", "LEFT": "Left", "RIGHT": "Right", "UP": "Up", "DOWN": "Down",
    "DELETE": "Delete", "INSERT": "Insert", "TAB": "Tab", "SPACE": "Space", "BACK": "Backspace",
    "ADD": "+", "OEM_PLUS": "+", "DECIMAL": ".", "OEM_PERIOD": ".", "SUBTRACT": "-",
    "OEM_MINUS": "-", "MULTIPLY": "*", "DIVIDE": "/",
}
MODIFIERS = {"ssCtrl": "Ctrl", "ssShift": "Shift", "ssAlt": "Alt", "VK_CONTROL": "Ctrl",
             "VK_SHIFT": "Shift", "VK_MENU": "Alt"}
MODIFIER_ORDER = ["Ctrl", "Shift", "Alt"]


def key_name(token):
    """The page's name of a virtual-key token (RETURN, F7, NUMPAD3) or a character ('Z')."""
    if token in VK_NAMES:
        return VK_NAMES[token]
    if re.fullmatch(r"F\d+", token):
        return token
    if token.startswith("NUMPAD"):
        return token[len("NUMPAD"):]  # the keypad's digits do what the digits do
    if len(token) == 1:
        return token.upper()
    return None


# Sets of keys: ("in", keys) or ("out", keys), the second meaning every key but those.
ALL = ("out", frozenset())


def k_and(a, b):
    (ka, sa), (kb, sb) = a, b
    if ka == "in" and kb == "in":
        return ("in", sa & sb)
    if ka == "in":
        return ("in", sa - sb)
    if kb == "in":
        return ("in", sb - sa)
    return ("out", sa | sb)


def k_or(a, b):
    (ka, sa), (kb, sb) = a, b
    if ka == "in" and kb == "in":
        return ("in", sa | sb)
    if ka == "out" and kb == "out":
        return ("out", sa & sb)
    inside, outside = (sa, sb) if ka == "in" else (sb, sa)
    return ("out", outside - inside)


def k_not(a):
    return ("out" if a[0] == "in" else "in", a[1])


# Modifiers: None (any) or a set of alternatives, each the frozenset of modifiers held.
PLAIN = frozenset([frozenset()])


def m_and(a, b):
    if a is None or b is None:
        return b if a is None else a
    return frozenset(x | y for x in a for y in b)


def m_or(a, b):
    return None if a is None or b is None else a | b


class Cond:
    """What a condition tells of the key and the modifiers when it holds (t) and when it does
    not (f): each a (keys, modifiers) pair; None where it tells nothing."""

    def __init__(self, t=(ALL, None), f=(ALL, None)):
        self.t, self.f = t, f


def both(x, y, keys, mods):
    return (keys(x[0], y[0]), mods(x[1], y[1]))


def split_top(text, op):
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and text.startswith(op, i):
            parts.append(text[start:i])
            start = i + len(op)
            i += len(op)
            continue
        i += 1
    parts.append(text[start:])
    return parts


def key_of(token):
    m = re.fullmatch(r"VK_(\w+)|'(.)'|(\d)", token.strip())
    if not m:
        return None
    name = key_name(m.group(1)) if m.group(1) else (m.group(2) or m.group(3)).upper()
    return name


def condition(text, aliases):
    """What the condition `text` tells of the key and the modifiers (a Cond)."""
    text = " ".join(text.split())
    for name, expr in aliases.items():
        text = re.sub(r"\b" + name + r"\b", "(" + expr + ")", text)
    ors = split_top(text, "||")
    if len(ors) > 1:
        cs = [condition(p, {}) for p in ors]
        out = cs[0]
        for c in cs[1:]:
            out = Cond(both(out.t, c.t, k_or, m_or), both(out.f, c.f, k_and, m_and))
        return out
    ands = split_top(text, "&&")
    if len(ands) > 1:
        joined = " && ".join(a.strip() for a in ands)
        # A range of keys: key >= VK_F1 && key <= VK_F6, '0' ... '9', d >= 1 && d <= 6.
        r = re.fullmatch(KEY_VARS + r" >= (VK_F(\d+)|'(\d)'|(\d)) && " + KEY_VARS + r" <= (VK_F(\d+)|'(\d)'|(\d))(.*)", joined)
        if r:
            lo = int(r.group(2) or r.group(3) or r.group(4))
            hi = int(r.group(6) or r.group(7) or r.group(8))
            prefix = "F" if r.group(2) else ""
            keys = ("in", frozenset(f"{prefix}{n}" for n in range(lo, hi + 1)))
            rest = condition(r.group(9).lstrip("& "), {}) if r.group(9).strip() else Cond((ALL, None), (ALL, None))
            return Cond(both((keys, None), rest.t, k_and, m_and), (ALL, None))
        cs = [condition(p, {}) for p in ands]
        out = cs[0]
        for c in cs[1:]:
            out = Cond(both(out.t, c.t, k_and, m_and), both(out.f, c.f, k_or, m_or))
        return out
    if text.startswith("!") and not text.startswith("!="):
        c = condition(text[1:], {})
        return Cond(c.f, c.t)
    if text.startswith("(") and closing(text, 0) == len(text) - 1:
        return condition(text[1:-1], {})
    m = re.fullmatch(KEY_VARS + r"\s*(==|!=)\s*(.+)", text)
    n = None if m else re.fullmatch(r"(.+?)\s*(==|!=)\s*" + KEY_VARS, text)
    if m or n:
        op, other = m.groups() if m else reversed(n.groups())
        key = key_of(other)
        if key is None:
            return Cond()
        keys = ("in", frozenset([key]))
        return Cond((keys, None), (k_not(keys), None)) if op == "==" else Cond((k_not(keys), None), (keys, None))
    m = re.fullmatch(r"\w+\.Contains\((ss\w+)\)", text)
    if m and m.group(1) in MODIFIERS:
        return Cond((ALL, frozenset([frozenset([MODIFIERS[m.group(1)]])])), (ALL, PLAIN))
    m = re.fullmatch(r"GetKeyState\((VK_\w+)\)\s*(<|>=)\s*0", text)
    if m and m.group(1) in MODIFIERS:
        held = (ALL, frozenset([frozenset([MODIFIERS[m.group(1)]])]))
        return Cond(held, (ALL, PLAIN)) if m.group(2) == "<" else Cond((ALL, PLAIN), held)
    return Cond()


class Walk:
    """Walks a handler's statements with what is known of the key and the modifiers, and keeps
    for each key the modifiers it is tested with and the words of what it does."""

    def __init__(self, body):
        self.combos = set()     # (frozenset of modifiers, key)
        self.mentioned = set()  # every key the handler names
        self.words = {}         # key -> the code it runs and the conditions it meets
        self.aliases = {}
        for name, expr in re.findall(r"\bbool\s+(\w+)\s*=\s*([^;]*);", body):
            if re.search(r"\bss(Ctrl|Shift|Alt)\b|VK_(CONTROL|SHIFT|MENU)", expr):
                self.aliases[name] = expr
        for a, b in re.findall(r">=\s*VK_F(\d+)\s*&&\s*\w+\s*<=\s*VK_F(\d+)", body):
            self.mentioned.update(f"F{n}" for n in range(int(a), int(b) + 1))
        for a, b in re.findall(r">=\s*'(\d)'\s*&&\s*\w+\s*<=\s*'(\d)'", body):
            self.mentioned.update(str(n) for n in range(int(a), int(b) + 1))
        for a, b in re.findall(r"\b\w+\s*>=\s*(\d)\s*&&\s*\w+\s*<=\s*(\d)\b", body):
            self.mentioned.update(str(n) for n in range(int(a), int(b) + 1))
        if "switch (DigitOf(" in body:
            self.mentioned.update(re.findall(r"case (\d):", body))
        for token in re.findall(r"\bVK_(\w+)", body):
            if token in ("CONTROL", "SHIFT", "MENU", "NUMLOCK"):
                continue
            name = key_name(token)
            if name is None:
                fail(f"no page name for VK_{token}")
            else:
                self.mentioned.add(name)
        for ch in re.findall(r"case '(.)':", body):
            self.mentioned.add(ch.upper())
        inner = body.strip()
        if inner.startswith("{"):
            inner = inner[1:closing(inner, 0)]
        self.block(inner, (ALL, None))

    def record(self, ctx, text):
        keys, mods = ctx
        if keys[0] != "in":
            return
        # A modifier read in the code itself (a ternary, an argument) sets the key apart too.
        for name, expr in self.aliases.items():
            text = re.sub(r"\b" + name + r"\b", "(" + expr + ")", text)
        read = {MODIFIERS[m] for m in re.findall(r"\b(ss(?:Ctrl|Shift|Alt)|VK_(?:CONTROL|SHIFT|MENU))\b", text)}
        for key in keys[1]:
            self.words.setdefault(key, []).append(text)
            for alt in (mods or PLAIN):
                if alt:
                    self.combos.add((alt, key))
            for m in read:
                self.combos.add((frozenset([m]), key))

    @staticmethod
    def statement(text, i):
        """Parses the statement at i: (kind, parts, end)."""
        m = re.compile(r"\s*").match(text, i)
        i = m.end()
        if i >= len(text):
            return None, None, i
        if text[i] == "{":
            j = closing(text, i)
            return "block", text[i + 1:j], j + 1
        w = re.compile(r"(if|switch|for|while|else)\b\s*").match(text, i)
        if w and w.group(1) in ("if", "switch", "for", "while"):
            p = w.end()
            if text.startswith("constexpr", p):
                p = text.index("(", p)
            q = closing(text, p)
            cond = text[p + 1:q]
            if w.group(1) == "switch":
                r = text.index("{", q)
                s = closing(text, r)
                return "switch", (cond, text[r + 1:s]), s + 1
            kind, parts, end = Walk.statement(text, q + 1)
            body = (kind, parts, text[q + 1:end])
            if w.group(1) != "if":
                return "loop", (cond, body), end
            e = re.compile(r"\s*else\b").match(text, end)
            if e:
                kind2, parts2, end2 = Walk.statement(text, e.end())
                return "if", (cond, body, (kind2, parts2, text[e.end():end2])), end2
            return "if", (cond, body, None), end
        lab = re.compile(r"(case\s+[^:]+(?:::[^:]+)*|default)\s*:(?!:)").match(text, i)
        if lab:
            return "label", lab.group(1), lab.end()
        j, depth = i, 0
        while j < len(text):
            c = text[j]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                depth -= 1
            elif c == ";" and depth == 0:
                return "simple", text[i:j], j + 1
            j += 1
        return "simple", text[i:], len(text)

    def block(self, text, ctx):
        """Walks the statements of text under ctx; returns what holds after them (None when none
        of them falls through)."""
        i = 0
        while ctx is not None:
            kind, parts, i2 = self.statement(text, i)
            if kind is None:
                break
            ctx = self.run(kind, parts, ctx)
            i = i2
        return ctx

    def run(self, kind, parts, ctx):
        if kind == "block":
            return self.block(parts, ctx)
        if kind == "simple":
            self.record(ctx, parts)
            if re.match(r"\s*(return|break|continue)\b", parts):
                return None
            return ctx
        if kind == "loop":
            self.record(ctx, parts[0])
            self.run(parts[1][0], parts[1][1], ctx)
            return ctx
        if kind == "if":
            cond, then, other = parts
            c = condition(cond, self.aliases)
            self.record(ctx, cond)
            t = self.run(then[0], then[1], both(ctx, c.t, k_and, m_and))
            f = both(ctx, c.f, k_and, m_and)
            if other:
                f = self.run(other[0], other[1], f)
            if t is None:
                return f
            if f is None:
                return t
            return ctx
        if kind == "switch":
            cond, body = parts
            keyed = re.fullmatch(r"\s*(" + KEY_VARS + r"|DigitOf\(" + KEY_VARS + r"\)|static_cast<\w+>\(" + KEY_VARS + r"\))\s*", cond)
            i, labels, current, seen = 0, [], None, []
            while True:
                k2, p2, i2 = self.statement(body, i)
                if k2 is None:
                    break
                if k2 == "label":
                    if current is None:
                        labels = []
                    key = key_of(p2[len("case"):]) if p2.startswith("case") else None
                    if p2 == "default" or not keyed or key is None:
                        labels.append(None)
                    else:
                        labels.append(key)
                        seen.append(key)
                    keys = ALL if None in labels else ("in", frozenset(labels))
                    if None in labels and keyed:
                        keys = ("out", frozenset(seen))
                    current = both(ctx, (keys, None), k_and, m_and)
                else:
                    if current is not None:
                        current = self.run(k2, p2, current)
                    if current is None:
                        labels = []
                i = i2
            return ctx
        return ctx


def handler_walk(parts):
    """The keys, modifier combinations and words of the given handlers ((path, function) or a
    discovered handler's body)."""
    out = {"combos": set(), "mentioned": set(), "words": {}}
    for part in parts:
        body = part if isinstance(part, str) else function_body(*part)
        w = Walk(body)
        out["combos"] |= w.combos
        out["mentioned"] |= w.mentioned
        for k, v in w.words.items():
            out["words"].setdefault(k, []).extend(v)
    return out


# ---- views, dialogs and what is no one's ----------------------------------------------------

# Each view's section of docs/keys.md: the handlers its keys come from (discovered names, or
# (path, function) for the key code they call), and the classes and files of its mouse.
VIEWS = {
    "Quote board": {
        "keys": ["TReport::DrawGrid1KeyDown", "TReport::DrawGrid1KeyDown2",
                 ("client/board/report_input.cpp", "IsMoveKey")],
        "mouse": [("client/board/report.cpp", "TReport"), ("client/board/report_input.cpp", "TReport")],
        "wheel": "kViewQuoteBoard"},
    "Intraday chart": {
        "keys": ["TRendForm::TrendFormKeyDown"],
        "mouse": [("client/chart/rend_form.cpp", "TRendForm"), ("client/chart/rend_form_keys.cpp", "TRendForm")],
        "wheel": "kViewIntraday"},
    "K-line chart": {
        "keys": ["TTechForm::FormKeyDown"],
        "mouse": [("client/chart/tech_form.cpp", "TTechForm"), ("client/chart/tech_form_mouse.cpp", "TTechForm"),
                  ("client/chart/tech_form_indicators.cpp", "TTechForm")],
        "wheel": "kViewKLine"},
    "Option board": {
        "keys": ["TReportTStl::DrawGrid1KeyDown"],
        "mouse": [("client/options/option_board.cpp", None),
                  ("client/options/option_board_input.cpp", "TReportTStl")]},
    "Ranking grid": {
        "keys": ["TInteSort::FormKeyDown", "TInteSort::MoveSelection"],
        "mouse": [("client/board/inte_sort.cpp", "TInteSort"), ("client/board/inte_sort.cpp", "InteSortChild")]},
    "News view": {
        "keys": ["TMsgForm: NewsList->OnKeyDown", "TMsgForm: RichEdit1->OnKeyDown",
                 "TMsgForm: ComboBox1->OnKeyDown", "TMsgForm::BrowserMessage: WM_KEYDOWN"],
        "mouse": [("client/info/msg_form.cpp", "TMsgForm")]},
    "Company information": {
        "keys": ["TTextForm: RichEdit1->OnKeyDown", "TTextForm: OnKeyDown"],
        "mouse": [("client/info/text_form.cpp", "TTextForm")]},
    "Keyboard wizard": {
        "keys": ["TSmartKB::Edit1KeyDown", "TSmartKB: OnKeyDown"],
        "mouse": [("client/board/keyboard_wizard.cpp", "TSmartKB")]},
    "Trading panel": {
        "keys": [("client/mainframe/mframe_tradekeys.cpp", "Stage::" + f)
                 for f in ("FunctionTree", "OrderEntry", "OrderEntryDigits", "QuickLayout", "LoginPage", "QuickDeal")]},
}
HOTKEYS = "Hotkeys"
DIALOGS = "Dialogs"

# Handlers that are no view's or dialog's own keys.
NOT_OWN = {
    "TMFrame::HandleKeyDown": "the main form's hook: the hotkeys and the order they come in (the page's opening and Hotkeys)",
    "TUnbuiltView: OnKeyDown": "the stand-in of a view whose room is not linked in (test programs only)",
}
NOT_OWN_FILES = {
    "client/controls/": "a control's own keys, part of how it is typed into, not a view's",
    "client/foundation/menu_bar.cpp": "the menu bar walks its menus as every menu bar does",
}

# Captions of the dialogs whose constructor gives them none of its own.
CAPTIONS = {"TCaptureDlg": "屏幕截图", "TQQMsgDlg": "实时信息", "TWebPageForm": "the web page window",
            "TSysMsgDlg": "系统消息"}

# What the code does, in the words the page says it with: where a key's code matches the pattern,
# its row holds one of the words.
MEANINGS = {
    r"\bUM_PANE_BACK\b|\bEscapeKey\(": ["back"],
    r"\bUM_PANE_SHOW_KLINE\b": ["k-line"],
    r"\bUM_PANE_SHOW_TREND\b": ["intraday"],
    r"\bUM_PANE_SHOW_BOARD\b": ["board"],
    r"\bUM_DATA_NOTIFY\b|\bOpenChart\(": ["chart"],
    r"\bOpenRow\(": ["select"],
    r"\bShowReader\(false\)": ["close"],
    r"\bSearch\(": ["search"],
    r"\bCrossHairOff\(|\bCrossHairOn = true|\bStepCursor\(|\bPlaceCursorAt\(|\bOnLeftDoubleClick\(": ["cross-hair"],
    r"\bCursorToFirst\(|\bTickListHome\(": ["first"],
    r"\bCursorToLast\(|\bTickListFirst = -1": ["last"],
    r"\bfirstBar = k == VK_HOME": ["first", "last"],
    r"\bPageTickList\(": ["tick list"],
    r"\bPageInstrument\(|\bStepInstrument\(": ["instrument"],
    r"\bMoveMinutePointer\(": ["minute"],
    r"\bMoveTickCursor\(": ["tick"],
    r"\bScrollTickTrend\(|\bScrollPage\(": ["scroll"],
    r"\bStepTickZoom\(|(\+\+|--)Layout\.zoomLevel": ["zoom"],
    r"\bStepDays\(": ["days"],
    r"\bMoveDetailRow\(": ["tick"],
    r"\bDropOverlays\(": ["overlays"],
    r"\bDeleteKey\(": ["remove", "delete"],
    r"\bPageByProduct\(": ["product"],
    r"\bPageByScreen\(": ["screen"],
    r"\bSelectRow\(": ["row", "strike"],
    r"\bTabsChange\(|\bSetTabIndex\(": ["tab"],
    r"\bAddToBlockDialog\(": ["user block"],
    r"\bSetCurrentOption\(": ["call", "put"],
    r"\bmoveTo\(": ["list"],
    r"\bChooseRow\(": ["instrument"],
    r"\bSetRow\(": ["match"],
    r"\bmrCancel\b|\bClose\(\)|\bHide\(\)": ["close", "cancel"],
    r"\bAddMember\(": ["add"],
    r"\bLabelQuitClick\(": ["quit"],
    r"\bButton1Click\(": ["log in", "确定", "关闭"],
    r"\bXPButton2Click\(": ["关闭程序"],
    r"\bTreeChange\(": ["交易", "参数设置", "帮助"],
    r"\bStepQuantity\(": ["quantity"],
    r"\bStepPrice\(": ["price"],
    r"\bOrderButtonClick\(": ["买", "卖"],
    r"\bConditionOrder\(": ["条件单"],
    r"\bCancelAllOrders\(": ["撤单"],
    r"\bQueryOpenable\(": ["查可开"],
    r'\bselect\(C::\w+, "': ["限价", "订立", "转今", "转让"],
    r"\bSetFocusTo\(": ["button"],
}


# ---- the page's keys --------------------------------------------------------------------------

def sections(text):
    """Level-2 headings of a page and the lines under each."""
    out, name = {}, None
    for line in text.splitlines():
        if line.startswith("## "):
            name = line[3:].strip()
            out[name] = []
        elif name:
            out[name].append(line)
    return out


def table(lines):
    """The heading cells and the rows of a section's first table."""
    rows = [line for line in lines if line.startswith("|")]
    cells = [[c.strip() for c in r.strip().strip("|").split("|")] for r in rows]
    return (cells[0], cells[2:]) if cells else ([], [])


def combo(text):
    """A key written Ctrl+Shift+Left: (frozenset of modifiers, key)."""
    if text == "+":
        return (frozenset(), "+")
    *mods, key = text.split("+")
    return (frozenset(mods), key.upper() if len(key) == 1 else key)


def page_combos(cell):
    """The keys of a key cell: each `...` in it with its modifiers, and the keys between the ends
    of a range (`F1` … `F6`)."""
    out = set()
    for a, b in re.findall(r"`F(\d+)` … `F(\d+)`", cell):
        out.update((frozenset(), f"F{n}") for n in range(int(a), int(b) + 1))
    for a, b in re.findall(r"`(\d)` … `(\d)`", cell):
        out.update((frozenset(), str(n)) for n in range(int(a), int(b) + 1))
    for c in re.findall(r"`([^`]+)`", cell):
        out.add(combo(c))
    return out


def written(c):
    mods, key = c
    return "+".join([m for m in MODIFIER_ORDER if m in mods] + [key])


def check_unit(where, rows, code):
    """Holds one view's or dialog's rows ((key cell, what it does)) to its handlers' walk."""
    page = set()
    said = {}
    for cell, what in rows:
        for c in page_combos(cell):
            page.add(c)
            said.setdefault(c[1], []).append(what.lower())
    page_keys = {k for _, k in page}
    for key in sorted(code["mentioned"] - page_keys):
        fail(f"{where}: the code handles {key}; the page does not name it")
    for key in sorted(page_keys - code["mentioned"]):
        fail(f"{where}: the page names {key}; the code does not handle it")
    for c in sorted(code["combos"] - page, key=written):
        if c[1] in page_keys:
            fail(f"{where}: the code handles {written(c)} apart; the page does not name it")
    for c in sorted(page, key=written):
        if c[0] and c[1] in code["mentioned"] and c not in code["combos"]:
            fail(f"{where}: the page names {written(c)}; the code does not test that modifier with {c[1]}")
    for key in sorted(code["mentioned"] & page_keys):
        does = "\n".join(code["words"].get(key, []))
        text = " ".join(said.get(key, []))
        for pattern, words in MEANINGS.items():
            m = re.search(pattern, does)
            if m and not any(w in text for w in words):
                fail(f"{where}: {key} runs {m.group(0).strip()}; its row says none of "
                     + ", ".join(f'"{w}"' for w in words))


# ---- mouse ------------------------------------------------------------------------------------

MOUSE_CODE = {
    "double click": r"OnDblClick\s*=|WM_LBUTTONDBLCLK|OnLeftDoubleClick",
    "right click": r"\bmbRight\b|WM_RBUTTON(DOWN|UP)|OnRButton(Down|Up)\s*=|SetPopupMenu\(|WM_CONTEXTMENU",
    "wheel": r"WM_MOUSEWHEEL|OnMouseWheel\s*=",
    "drag": r"\bssLeft\b|\bMK_LBUTTON\b|\bSetCapture\(|Dragg?ing\b|\w+Drag\b|\bDragTo\(|\bgoCol(Sizing|Moving)\b",
    "click": r"\bmbLeft\b|WM_LBUTTONDOWN|OnLButtonDown\s*=|OnMouseDown\s*=",
}


def class_text(path, cls):
    """The functions of a class in a file (None: the whole file)."""
    text = source(path)
    if cls is None:
        return text
    return "".join(text[a:b + 1] for n, a, b in definitions(path) if class_of(n) == cls)


def code_mouse(view):
    text = "".join(class_text(p, c) for p, c in view.get("mouse", []))
    kinds = {k for k, pattern in MOUSE_CODE.items() if re.search(pattern, text)}
    if view.get("wheel"):
        body = function_body("client/mainframe/mframe_apphook.cpp", "TMFrame::HandleWheel")
        if re.search(r"case " + view["wheel"] + r"\b", body):
            kinds.add("wheel")
    return kinds


def page_mouse(lines):
    text = " ".join(l for l in "\n".join(lines).split("\n\n") if l.startswith("Mouse:")).lower()
    text = text.replace("\n", " ").replace("double-click", "double click").replace("right-click", "right click")
    kinds = set()
    for kind in ("double click", "right click"):
        if kind in text:
            kinds.add(kind)
            text = text.replace(kind, "")
    if "wheel" in text:
        kinds.add("wheel")
    if re.search(r"\bdrag", text):
        kinds.add("drag")
    if re.search(r"\bclick", text):
        kinds.add("click")
    return kinds


# ---- the hotkey table -------------------------------------------------------------------------

def hotkey_defaults():
    """(command name, default key) of every command of the hotkey table that has a key."""
    text = raw("client/foundation/hotkey_table.cpp")
    body = re.search(r"kCommands\[kHotKeyCommandCount\] = \{(.*?)\n\};", text, re.S).group(1)
    pairs = re.findall(r'\{"([^"]*)",\s*"([^"]*)"\}', body)
    if len(pairs) != 83:
        fail(f"hotkey table: read {len(pairs)} commands, the table holds 83")
    return {(name, key.upper()) for name, key in pairs if name and key}


def check_hotkeys(lines):
    named = set()
    for row in table(lines)[1]:
        if len(row) < 2:
            continue
        for key in re.findall(r"`([^`]+)`", row[0]):
            named.add((row[1].strip("`"), key.upper()))
    code = hotkey_defaults()
    for name, key in sorted(code - named):
        fail(f"docs/keys.md, {HOTKEYS}: the hotkey table binds {key} to {name}; the page does not say so")
    for name, key in sorted(named - code):
        fail(f"docs/keys.md, {HOTKEYS}: the page binds {key} to {name}; the hotkey table does not")


# ---- the whole page ---------------------------------------------------------------------------

def caption(handler, path):
    """The caption a dialog's constructor gives it (the first text of its own SetCaption)."""
    cls = handler.split(":")[0]
    if cls in CAPTIONS:
        return CAPTIONS[cls]
    for name, a, b in definitions(path):
        if name == f"{cls}::{cls}":
            m = re.search(r"(?<![\w>.])SetCaption\([^;]*?\"([^\"]+)\"", raw(path)[a:b])
            return m.group(1) if m else None
    return None


def check_keys():
    page = root / "docs/keys.md"
    if not page.exists():
        fail("docs/keys.md is missing")
        return
    parts = sections(page.read_text(encoding="utf-8"))
    if HOTKEYS not in parts:
        fail(f"docs/keys.md: no section '{HOTKEYS}'")
    else:
        check_hotkeys(parts[HOTKEYS])

    found = discovered_handlers()
    listed = {h for v in VIEWS.values() for h in v["keys"] if isinstance(h, str)}
    for name in sorted(listed - set(found)):
        fail(f"docs_test: the handler {name} of keys.md's views is not in the code")
    dialogs = {}
    for name, (path, body) in sorted(found.items()):
        if name in listed or name in NOT_OWN or any(path.startswith(p) for p in NOT_OWN_FILES):
            continue
        title = caption(name, path)
        if not title:
            fail(f"{path}: {name} handles keys; docs_test knows no caption of its window (CAPTIONS)")
            continue
        dialogs.setdefault(title, []).append(body)

    for view, spec in VIEWS.items():
        if view not in parts:
            fail(f"docs/keys.md: no section '{view}'")
            continue
        heads, rows = table(parts[view])
        code = handler_walk([found[h][1] if isinstance(h, str) and h in found else h
                             for h in spec["keys"] if not isinstance(h, str) or h in found])
        check_unit(f"docs/keys.md, {view}", [(r[0], " ".join(r[1:])) for r in rows], code)
        if "mouse" in spec:
            have, said = code_mouse(spec), page_mouse(parts[view])
            for kind in sorted(have - said):
                fail(f"docs/keys.md, {view}: the view takes a {kind}; its Mouse paragraph does not say what it does")
            for kind in sorted(said - have):
                fail(f"docs/keys.md, {view}: the Mouse paragraph tells of a {kind}; the view takes none")

    if DIALOGS not in parts:
        fail(f"docs/keys.md: no section '{DIALOGS}'")
        return
    heads, rows = table(parts[DIALOGS])
    by_window = {}
    for r in rows:
        if len(r) >= 3:
            by_window.setdefault(r[0].strip('"“”'), []).append((r[1], r[2]))
    for title in sorted(set(by_window) - set(dialogs)):
        fail(f"docs/keys.md, {DIALOGS}: the page gives keys of \"{title}\"; no dialog of that caption handles keys")
    for title, bodies in sorted(dialogs.items()):
        check_unit(f"docs/keys.md, {DIALOGS}, \"{title}\"", by_window.get(title, []), handler_walk(bodies))


# ---- links ------------------------------------------------------------------------------------

MAX_PICTURE = 250 * 1024


def check_links():
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md")) + sorted(root.glob("*.md"))
    for page in dict.fromkeys(pages):
        if not page.exists():
            continue
        text = page.read_text(encoding="utf-8")
        # Links in code spans are commands, not links.
        text = re.sub(r"`[^`\n]*`", "", text)
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target) or target.startswith("#"):
                continue
            path = (page.parent / target.split("#")[0]).resolve()
            rel = page.relative_to(root)
            if not path.exists():
                fail(f"{rel}: links {target}, which does not exist")
            elif path.suffix == ".png" and path.stat().st_size > MAX_PICTURE:
                fail(f"{rel}: {target} is {path.stat().st_size} bytes, more than {MAX_PICTURE}")


check_keys()
check_links()
for f in failures:
    print("FAILED:", f)
print(f"{len(failures)} failure(s)" if failures else "docs hold to the code")
sys.exit(1 if failures else 0)
