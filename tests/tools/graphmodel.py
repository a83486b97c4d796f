#!/usr/bin/env python3
"""A model of graph documents' lists: nodes with their links, bitmaps with the indices that refer
to them, and events, under the list operations and their particular rules.

    graphmodel.py INPUT OUTPUT

INPUT holds one operation a line (integers after the name; names are words); "new" starts a new
document:

    insertnode NAME              deletenode I
    insertlink I TARGET          deletelink I K
    insertbitmap NAME            deletebitmap I          freebitmap
    nodesetbitmap I B            eventsetbitmap I B      setbackgroundbitmap B
    insertevent NAME             deleteevent I           moveevent I TARGET

OUTPUT gets, after each operation, one line of the document's state in the form the test prints:

    bg=B nodes=name:bitmap>t,t|... bitmaps=name,... events=name:bitmap,...
"""
import sys


class Document:
    def __init__(self):
        self.nodes = []  # [name, bitmap, [targets]]
        self.bitmaps = []
        self.events = []  # [name, bitmap]
        self.background = -1

    def bitmapslots(self):
        """Every holder of a bitmap index, as (list, position)."""
        return [(n, 1) for n in self.nodes] + [(e, 1) for e in self.events]

    def apply(self, op, args):
        n = len(self.nodes)
        if op == "insertnode":
            self.nodes.append([args[0], -1, []])
        elif op == "deletenode":
            i = int(args[0])
            if 0 <= i < n:
                # Every node's links, the doomed node's included: links to it go, those above move down.
                for node in self.nodes:
                    node[2] = [t - 1 if t > i else t for t in node[2] if t != i]
                del self.nodes[i]
        elif op == "insertlink":
            i, t = int(args[0]), int(args[1])
            if 0 <= i < n and 0 <= t < n and t != i:
                self.nodes[i][2].append(t)
        elif op == "deletelink":
            i, k = int(args[0]), int(args[1])
            if 0 <= i < n and 0 <= k < len(self.nodes[i][2]):
                del self.nodes[i][2][k]
        elif op == "insertbitmap":
            same = [k for k, b in enumerate(self.bitmaps) if b.lower() == args[0].lower()]
            if same:
                self.bitmaps[same[0]] = args[0]
            else:
                self.bitmaps.append(args[0])
        elif op == "deletebitmap":
            k = int(args[0])
            if 0 <= k < len(self.bitmaps):
                def fix(v):
                    return -1 if v == k else v - 1 if v > k else v
                self.background = fix(self.background)
                for holder, at in self.bitmapslots():
                    holder[at] = fix(holder[at])
                del self.bitmaps[k]
        elif op == "freebitmap":
            self.background = -1
            for holder, at in self.bitmapslots():
                holder[at] = -1
            self.bitmaps = []
        elif op == "nodesetbitmap":
            i, b = int(args[0]), int(args[1])
            if 0 <= i < n and -1 <= b < len(self.bitmaps):
                self.nodes[i][1] = b
        elif op == "setbackgroundbitmap":
            b = int(args[0])
            if -1 <= b < len(self.bitmaps):
                self.background = b
        elif op == "eventsetbitmap":
            i, b = int(args[0]), int(args[1])
            if 0 <= i < len(self.events):
                self.events[i][1] = max(-1, min(b, len(self.bitmaps) - 1))
        elif op == "insertevent":
            self.events.append([args[0], -1])
        elif op == "deleteevent":
            i = int(args[0])
            if 0 <= i < len(self.events):
                del self.events[i]
        elif op == "moveevent":
            i, t = int(args[0]), int(args[1])
            count = len(self.events)
            if i != t and 0 <= i < count and 0 <= t <= count:
                self.events.insert(t, self.events[i])
                del self.events[i + 1 if i > t else i]
        else:
            raise SystemExit("graphmodel.py: unknown operation " + op)

    def state(self):
        nodes = "|".join("%s:%d>%s" % (m, b, ",".join(str(t) for t in ts)) for m, b, ts in self.nodes)
        events = ",".join("%s:%d" % (m, b) for m, b in self.events)
        return "bg=%d nodes=%s bitmaps=%s events=%s" % (self.background, nodes, ",".join(self.bitmaps), events)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: graphmodel.py INPUT OUTPUT")
    document = Document()
    out = []
    with open(sys.argv[1]) as lines:
        for line in lines:
            words = line.split()
            if not words:
                continue
            if words[0] == "new":
                document = Document()
            else:
                document.apply(words[0], words[1:])
            out.append(document.state())
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
