#!/usr/bin/env python3
"""Points a run tree at the local quote simulator: the program folder's SERVER.INI gets (or
keeps) one [RIGHT] entry for 127.0.0.1 at the request port, selected as the last used, and the
push port as [Server] Port2; the user's SERVER.INI gets the simulator's account when it has no
user name yet (a plain password, which the first login stores protected). Given the shipped
Setting.ini and the simulator's time port, [Parameter] TimeServer names the simulator's time
server; given its news port, the news-server list webnews.ini beside Setting.ini names the
simulator's information server (which the login's probe then picks), F10Info.ini names it for
the company information, [News] WebNews 0 opens the news view on its headlines and
[Parameter] EnableWebMsg 1 has the terminal ask for its real-time messages. Every file keeps the line ends it had; new lines take the file's (CRLF in a new file). The keys written into
the shipped Setting.ini and F10Info.ini are listed in scripts/shipped_settings.sh
(program_keys), so that they never make those copies the user's."""
import os
import sys
import time

NAME = "本机行情模拟"


class Ini:
    def __init__(self, path):
        self.lines, self.ends = [], []
        data = b""
        if os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
        for raw in data.decode("gbk", errors="surrogateescape").splitlines(keepends=True):
            text = raw.rstrip("\r\n")
            self.lines.append(text)
            self.ends.append(raw[len(text):] or "\r\n")
        lf = sum(1 for e in self.ends if e == "\n")
        self.newline = "\n" if lf > len(self.ends) - lf else "\r\n"

    def insert(self, i, text):
        self.lines.insert(i, text)
        self.ends.insert(i, self.newline)

    def write(self, path):
        tmp = path + ".new"
        with open(tmp, "wb") as f:
            text = "".join(l + e for l, e in zip(self.lines, self.ends))
            f.write(text.encode("gbk", errors="surrogateescape"))
        os.replace(tmp, path)


def section_range(ini, name):
    start = None
    for i, line in enumerate(ini.lines):
        s = line.strip()
        if s.startswith("[") and s.endswith("]"):
            if start is not None:
                return start, i
            if s[1:-1].lower() == name.lower():
                start = i
    if start is None:
        ini.insert(len(ini.lines), "[%s]" % name)
        return len(ini.lines) - 1, len(ini.lines)
    return start, len(ini.lines)


def get(ini, section, key):
    start, end = section_range(ini, section)
    for line in ini.lines[start + 1:end]:
        k, sep, v = line.partition("=")
        if sep and k.strip().lower() == key.lower():
            return v.strip()
    return None


def put(ini, section, key, value):
    start, end = section_range(ini, section)
    for i in range(start + 1, end):
        k, sep, _ = ini.lines[i].partition("=")
        if sep and k.strip().lower() == key.lower():
            ini.lines[i] = "%s=%s" % (key, value)
            return
    while end > start + 1 and not ini.lines[end - 1].strip():
        end -= 1
    ini.insert(end, "%s=%s" % (key, value))


def main(program_ini, user_ini, port, push_port, setting_ini=None, time_port=None, news_port=None):
    lines = Ini(program_ini)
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
    lines.write(program_ini)
    user = Ini(user_ini)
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
        user.write(user_ini)
    if setting_ini:
        setting = Ini(setting_ini)
        if get(setting, "Parameter", "TimeServer") != "127.0.0.1:%d" % time_port:
            put(setting, "Parameter", "TimeServer", "127.0.0.1:%d" % time_port)
            setting.write(setting_ini)
    if setting_ini and news_port:
        news = "127.0.0.1:%d" % news_port
        cfg = os.path.dirname(setting_ini)
        setting = Ini(setting_ini)
        if get(setting, "News", "WebNews") != "0" or get(setting, "Parameter", "EnableWebMsg") != "1":
            put(setting, "News", "WebNews", "0")
            put(setting, "Parameter", "EnableWebMsg", "1")
            setting.write(setting_ini)
        webnews = Ini(os.path.join(cfg, "webnews.ini"))
        for group in ("Group1", "Group2"):
            put(webnews, group, "s1", news)
        webnews.write(os.path.join(cfg, "webnews.ini"))
        f10_path = os.path.join(cfg, "F10Info.ini")
        f10 = Ini(f10_path)
        for number, market in enumerate((1000, 1001, 2000, 2100, 2200, 2300, 3100), 1):
            put(f10, "MktMap", str(market), str(number))
        put(f10, "Server", "Address0", news)
        put(f10, "Server", "Network0", "1")
        f10.write(f10_path)


if __name__ == "__main__":
    if len(sys.argv) not in (5, 7, 8):
        sys.exit("usage: point_at_quote_sim.py PROGRAM_SERVER_INI USER_SERVER_INI PORT PUSH_PORT"
                 " [SETTING_INI TIME_PORT [NEWS_PORT]]")
    extra = (sys.argv[5], int(sys.argv[6])) if len(sys.argv) >= 7 else ()
    if len(sys.argv) == 8:
        extra += (int(sys.argv[7]),)
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), *extra)
