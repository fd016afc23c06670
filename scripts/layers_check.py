#!/usr/bin/env python3
"""Checks every include of client/, tradelib/ and platform/ against client/layers.txt.

An include of another room is allowed when the including file's room stands on it; the platform
layer includes no room. Includes still waiting to be turned around are listed, one "file -> include"
per line, in client/layers_pending.txt: one not listed there fails, and so does a listed one that is
gone, so the list only shrinks. Prints each fault as file:line: include and exits 1 on any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')


def read_table(path):
    rooms = {}
    for line in open(path, encoding='utf-8'):
        line = line.split('#', 1)[0].split()
        if line:
            rooms[line[0]] = set(line[1:])
    return rooms


def room_of(path):
    parts = path.split('/')
    if parts[0] == 'client' and len(parts) > 2:
        return parts[1]
    if parts[0] == 'tradelib':
        return 'tradelib'
    if parts[0] == 'platform':
        return 'platform'
    return None


def allowed(rooms, room, include):
    target = room_of(include)
    if target is None or target == room:
        return True
    if room == 'platform':
        return False
    if target == 'platform':
        return True
    uses = rooms.get(room, set())
    if target in uses:
        return True
    # A file-level entry: the room may include that one file of the other room.
    return include.split('/', 1)[1] in uses


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    top = os.path.abspath(top)
    rooms = read_table(os.path.join(top, 'client', 'layers.txt'))
    pending_path = os.path.join(top, 'client', 'layers_pending.txt')
    pending = set()
    if os.path.exists(pending_path):
        for line in open(pending_path, encoding='utf-8'):
            line = line.strip()
            if line and not line.startswith('#'):
                pending.add(line)
    faults = []
    seen = set()
    unknown = set()
    for base in ('client', 'tradelib', 'platform'):
        for folder, dirs, files in os.walk(os.path.join(top, base)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.relpath(os.path.join(folder, name), top)
                room = room_of(path)
                if room is None:
                    continue
                if room not in rooms and room != 'platform':
                    unknown.add(room)
                    continue
                for number, text in enumerate(open(os.path.join(top, path), encoding='latin-1'), 1):
                    match = INCLUDE.match(text)
                    if not match or allowed(rooms, room, match.group(1)):
                        continue
                    key = f'{path} -> {match.group(1)}'
                    if key in pending:
                        seen.add(key)
                    else:
                        faults.append(f'{path}:{number}: {match.group(1)} reaches above {room}')
    for room in sorted(unknown):
        faults.append(f'client/{room}: a room that client/layers.txt does not name')
    for key in sorted(pending - seen):
        faults.append(f'client/layers_pending.txt: "{key}" is no longer included; take the line out')
    for fault in faults:
        print(fault)
    if not faults:
        print(f'layers: every include stands on its room ({len(pending)} still pending)')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
