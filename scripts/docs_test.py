#!/usr/bin/env python3
"""The pages hold to the code: docs/keys.md names every key of the hotkey table and of the views'
key handlers, and no key they do not have; every picture and page a page links exists, and each
picture stays small enough to read on a slow link."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
failures = []


def fail(text):
    failures.append(text)


# ---- the code's keys --------------------------------------------------------------------------

def hotkey_defaults():
    """(command name, default key) of every command of the hotkey table that has a key."""
    text = (root / "client/foundation/hotkey_table.cpp").read_text(encoding="utf-8")
    table = re.search(r"kCommands\[kHotKeyCommandCount\] = \{(.*?)\n\};", text, re.S).group(1)
    pairs = re.findall(r'\{"([^"]*)",\s*"([^"]*)"\}', table)
    if len(pairs) != 83:
        fail(f"hotkey table: read {len(pairs)} commands, the table holds 83")
    return {(name, key.upper()) for name, key in pairs if name and key}


def function_body(path, name):
    """The text of the function defined as `name(` in path, by its braces."""
    text = (root / path).read_text(encoding="utf-8")
    at = re.search(re.escape(name) + r"\([^;{]*\)\s*(const\s*)?\{", text)
    if not at:
        fail(f"{path}: no function {name}")
        return ""
    depth, i = 0, at.end() - 1
    for j in range(i, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return text[i:j]
    return text[i:]


VK_NAMES = {
    "RETURN": "Enter", "ESCAPE": "Esc", "PRIOR": "PageUp", "NEXT": "PageDown", "HOME": "Home",
    "END": "End", "LEFT": "Left", "RIGHT": "Right", "UP": "Up", "DOWN": "Down",
    "DELETE": "Delete", "INSERT": "Insert", "TAB": "Tab", "SPACE": "Space", "BACK": "Backspace",
    "ADD": "+", "OEM_PLUS": "+", "DECIMAL": ".", "OEM_PERIOD": ".", "SUBTRACT": "-",
    "OEM_MINUS": "-", "MULTIPLY": "*", "DIVIDE": "/",
}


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


def handler_keys(parts):
    """The keys the code tests in the given functions (path, name): VK_ names, ranges of them
    (VK_F1 ... VK_F6, '0' ... '9', digits d >= 1 && d <= 6), character cases and the digits
    a switch on DigitOf takes."""
    keys = set()
    for path, name in parts:
        body = function_body(path, name)
        for a, b in re.findall(r">= VK_F(\d+) && \w+ <= VK_F(\d+)", body):
            keys.update(f"F{n}" for n in range(int(a), int(b) + 1))
        for a, b in re.findall(r">= '(\d)' && \w+ <= '(\d)'", body):
            keys.update(str(n) for n in range(int(a), int(b) + 1))
        for a, b in re.findall(r"\b\w+ >= (\d) && \w+ <= (\d)\b", body):
            keys.update(str(n) for n in range(int(a), int(b) + 1))
        if "switch (DigitOf(" in body:
            keys.update(re.findall(r"case (\d):", body))
        for token in re.findall(r"\bVK_(\w+)", body):
            if token in ("CONTROL", "SHIFT", "MENU", "NUMLOCK"):
                continue  # modifiers: the page writes them with their keys
            name = key_name(token)
            if name is None:
                fail(f"{path}: {name}: no page name for VK_{token}")
            else:
                keys.add(name)
        for ch in re.findall(r"case '(.)':", body):
            keys.add(ch.upper())
    return keys


# Each view's section of docs/keys.md and the code its keys come from.
VIEWS = {
    "Quote board": [("client/board/report_input.cpp", "IsMoveKey"),
                    ("client/board/report_input.cpp", "TReport::DrawGrid1KeyDown"),
                    ("client/board/report_input.cpp", "TReport::DrawGrid1KeyDown2")],
    "Intraday chart": [("client/chart/rend_form_keys.cpp", "TRendForm::TrendFormKeyDown")],
    "K-line chart": [("client/chart/tech_form_keys.cpp", "TTechForm::FormKeyDown")],
    "Option board": [("client/options/option_board_input.cpp", "TReportTStl::DrawGrid1KeyDown")],
    "Keyboard wizard": [("client/board/keyboard_wizard.cpp", "TSmartKB::Edit1KeyDown")],
    "Trading panel": [("client/mainframe/mframe_tradekeys.cpp", "Stage::FunctionTree"),
                      ("client/mainframe/mframe_tradekeys.cpp", "Stage::OrderEntry"),
                      ("client/mainframe/mframe_tradekeys.cpp", "Stage::OrderEntryDigits"),
                      ("client/mainframe/mframe_tradekeys.cpp", "Stage::QuickLayout"),
                      ("client/mainframe/mframe_tradekeys.cpp", "Stage::LoginPage"),
                      ("client/mainframe/mframe_tradekeys.cpp", "Stage::QuickDeal")],
}
HOTKEYS = "Hotkeys"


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


def table_rows(lines):
    """The cells of a section's table rows, the heading and rule rows left out."""
    rows = [line for line in lines if line.startswith("|")]
    return [[c.strip() for c in r.strip("|").split("|")] for r in rows[2:]]


def page_keys(cell):
    """The base keys of a key cell: each `...` in it, without its modifiers, and the keys between
    the ends of a range (`F1` … `F6`)."""
    keys = set()
    for a, b in re.findall(r"`F(\d+)` … `F(\d+)`", cell):
        keys.update(f"F{n}" for n in range(int(a), int(b) + 1))
    for combo in re.findall(r"`([^`]+)`", cell):
        keys.add(combo if combo == "+" else combo.split("+")[-1])
    return keys


def check_keys():
    page = root / "docs/keys.md"
    if not page.exists():
        fail("docs/keys.md is missing")
        return
    parts = sections(page.read_text(encoding="utf-8"))

    if HOTKEYS not in parts:
        fail(f"docs/keys.md: no section '{HOTKEYS}'")
    else:
        named = set()
        for row in table_rows(parts[HOTKEYS]):
            if len(row) < 2:
                continue
            for key in re.findall(r"`([^`]+)`", row[0]):
                named.add((row[1].strip("`"), key.upper()))
        code = hotkey_defaults()
        for name, key in sorted(code - named):
            fail(f"docs/keys.md, {HOTKEYS}: the hotkey table binds {key} to {name}; the page does not say so")
        for name, key in sorted(named - code):
            fail(f"docs/keys.md, {HOTKEYS}: the page binds {key} to {name}; the hotkey table does not")

    for view, code_parts in VIEWS.items():
        if view not in parts:
            fail(f"docs/keys.md: no section '{view}'")
            continue
        named = set()
        for row in table_rows(parts[view]):
            named |= page_keys(row[0])
        code = handler_keys(code_parts)
        for key in sorted(code - named):
            fail(f"docs/keys.md, {view}: the code handles {key}; the page does not name it")
        for key in sorted(named - code):
            fail(f"docs/keys.md, {view}: the page names {key}; the code does not handle it")


# ---- links ------------------------------------------------------------------------------------

MAX_PICTURE = 250 * 1024


def check_links():
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    for page in pages:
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
