#!/usr/bin/env python3
"""Points a run tree at the local quote simulator: the program folder's SERVER.INI gets (or
keeps) one [RIGHT] entry for 127.0.0.1 at the request port, selected as the last used, and the
push port as [Server] Port2; the user's SERVER.INI gets the simulator's account when it has no
user name yet (a plain password, which the first login stores protected)."""
import os
import sys
import time

NAME = "本机行情模拟"


def read(path):
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return f.read().decode("gbk", errors="replace").splitlines()


def write(path, lines):
    tmp = path + ".new"
    with open(tmp, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("gbk"))
    os.replace(tmp, path)


def section_range(lines, name):
    start = None
    for i, line in enumerate(lines):
        s = line.strip()
        if s.startswith("[") and s.endswith("]"):
            if start is not None:
                return start, i
            if s[1:-1].lower() == name.lower():
                start = i
    if start is None:
        lines.append("[%s]" % name)
        return len(lines) - 1, len(lines)
    return start, len(lines)


def get(lines, section, key):
    start, end = section_range(lines, section)
    for line in lines[start + 1:end]:
        k, sep, v = line.partition("=")
        if sep and k.strip().lower() == key.lower():
            return v.strip()
    return None


def put(lines, section, key, value):
    start, end = section_range(lines, section)
    for i in range(start + 1, end):
        k, sep, _ = lines[i].partition("=")
        if sep and k.strip().lower() == key.lower():
            lines[i] = "%s=%s" % (key, value)
            return
    while end > start + 1 and not lines[end - 1].strip():
        end -= 1
    lines.insert(end, "%s=%s" % (key, value))


def main(program_ini, user_ini, port, push_port):
    lines = read(program_ini)
    index = 0
    while get(lines, "RIGHT", "svraddr%d" % index) and get(lines, "RIGHT", "company%d" % index):
        if get(lines, "RIGHT", "company%d" % index) == NAME:
            break
        index += 1
    put(lines, "RIGHT", "svraddr%d" % index, "127.0.0.1")
    put(lines, "RIGHT", "company%d" % index, NAME)
    put(lines, "RIGHT", "svrport%d" % index, str(port))
    put(lines, "RIGHT", "lastindex", str(index))
    put(lines, "Server", "Port2", str(push_port))
    # One local server: nothing to measure, so no speed test opens over the login window.
    if not get(lines, "SpeedTest", "LastSpeedTestData"):
        put(lines, "SpeedTest", "LastSpeedTestData", time.strftime("%Y%m%d"))
    write(program_ini, lines)
    user = read(user_ini)
    if not get(user, "Server", "UserName"):
        put(user, "Server", "UserName", "demo")
        put(user, "Server", "Password", "demo")
        put(user, "Server", "SavePass", "1")
        # The terminal moves the program file's [Server] values into a user file whose Version
        # is below the program file's (or missing): record that number so the account stays.
        program_version = get(lines, "Server", "Version") or "0"
        try:
            number = max(int(program_version), 1)
        except ValueError:
            number = 1
        put(user, "Server", "Version", str(number))
        write(user_ini, user)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: point_at_quote_sim.py PROGRAM_SERVER_INI USER_SERVER_INI PORT PUSH_PORT")
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
