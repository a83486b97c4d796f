#!/usr/bin/env python3
"""A model of the octree walk, written from the format's description, for the engine's tests to
compare with: the events of a walk in order and its result.

octreemodel.py INPUT OUTPUT
    INPUT: trees one after the other. A tree starts with a line "tree STOPAT" (the element whose
    visit answers 1, -1 for none), then "exclude E ..." (the exclude list, maybe empty), then one
    line a node, in index order: "node SKIP ANSWER CHILDREN INCLUDES" where SKIP is the node's flag
    bit 0, ANSWER what the node test answers for it, CHILDREN and INCLUDES comma-separated lists
    ("-" for none).
    OUTPUT: one line a tree, "RESULT EVENT ...": "x<e>" an exclude handed to the callback, "v<e>"
    a visit of an element, "t<n>" a node test of node n.

The walk: no node, nothing (result 0). Each exclude is handed over first; one answering 1 ends
the walk with 1. Then node 0 is walked as tested: its includes are visited in order; each child
whose skip bit is clear is, in a tested walk, tested: 0 (partly inside) walks it tested, 1 (whole
inside) walks it untested, anything else passes it by; in an untested walk every child that is
not skipped is walked untested. A visit answering 1 ends the walk with -1; otherwise 0.
"""
import sys


def parselist(text):
    return [] if text == "-" else [int(v) for v in text.split(",")]


class Stop(Exception):
    pass


def walk(tree, stopat):
    nodes, exclude = tree["nodes"], tree["exclude"]
    events = []
    if not nodes:
        return 0, events
    for e in exclude:
        events.append("x%d" % e)
        if e == stopat:
            return 1, events

    def visit(n, tested):
        for e in nodes[n]["include"]:
            events.append("v%d" % e)
            if e == stopat:
                raise Stop()
        for c in nodes[n]["child"]:
            if nodes[c]["skip"]:
                continue
            if not tested:
                visit(c, False)
                continue
            events.append("t%d" % c)
            answer = nodes[c]["answer"]
            if answer == 0:
                visit(c, True)
            elif answer == 1:
                visit(c, False)

    try:
        visit(0, True)
    except Stop:
        return -1, events
    return 0, events


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: octreemodel.py INPUT OUTPUT")
    trees = []
    with open(sys.argv[1]) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "tree":
                trees.append({"stopat": int(w[1]), "exclude": [], "nodes": []})
            elif w[0] == "exclude":
                trees[-1]["exclude"] = [int(v) for v in w[1:]]
            elif w[0] == "node":
                trees[-1]["nodes"].append({"skip": int(w[1]) & 1, "answer": int(w[2]),
                                           "child": parselist(w[3]), "include": parselist(w[4])})
            else:
                sys.exit("octreemodel.py: unknown line: " + line.strip())
    with open(sys.argv[2], "w") as out:
        for t in trees:
            result, events = walk(t, t["stopat"])
            out.write(" ".join([str(result)] + events) + "\n")


if __name__ == "__main__":
    main()
