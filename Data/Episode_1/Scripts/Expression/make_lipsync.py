#!/usr/bin/env python3
"""Writes the lip-sync of Tamsin's, Odo's and act 2's guard's lines beside this script
(SID_NNNN.vpc.xml), which the build's node-file writer turns into SID_NNNN.vpc. The outputs are
committed; run it again only to change them. Standard library only.

Tamsin's and Odo's figures (Data/Episode_1/Actors, make_figures.py) have no
jaw: while a line is said the head nods a little in the rhythm of its
syllables, about four nods a second, and comes to rest as the recording ends.
The lip-sync plays over the figure's own animation with its rotation added,
so each key is a small turn about X from rest; the head keeps its place on
the hips (its rest offset, scaled by the figure's height)."""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# The figures' heads: rig channel 4, 0.7 m above the hips for a height of 1.75 m.
HEAD_CHANNEL = 4
# The guard (act 2's Metraman, Data/Common/Foes) has its head on channel 4 too, 0.67 m above its torso: a height of
# 1.675 in the rule's terms.
SPEAKERS = {"Tamsin": ("Hero", 1.75), "Odo": ("Companion", 1.6), "Guard": ("Metraman", 1.675)}

# Their lines in the three acts: id, speaker, the recording's length in seconds (espeak-ng's at
# build time, from the voices of Voices.txt), and the line.
LINES = [
    ("SID_0101", "Odo", 3.99, "The lever's handle is gone. Someone took it to the mill."),
    ("SID_0102", "Tamsin", 3.41, "A brass handle. This should fit the gate's panel."),
    ("SID_0103", "Tamsin", 2.37, "The panel is dead without its handle."),
    ("SID_0104", "Odo", 2.78, "Wrong order. Try the panel again."),
    ("SID_0105", "Odo", 6.1, "A guard threw something in the crate by the right-hand wall, as you face the gate. Look there."),
    ("SID_0106", "Tamsin", 2.1, "I will search the yard myself."),
    ("SID_0201", "Odo", 5.94, "Past them. Kiri's cell is beyond the canal; the guards keep its key in a crate."),
    ("SID_0202", "Tamsin", 5.8, "I have the cell's key, but its lock is wired. I will hack it at the post by the cell door."),
    ("SID_0203", "Tamsin", 2.55, "The lock will not turn without its key."),
    ("SID_0204", "Odo", 2.99, "The lock reset itself. Try again."),
    ("SID_0205", "Odo", 3.67, "The sentry has seen you! Get out of its sight!"),
    ("SID_0206", "Guard", 1.35, "Who goes there?"),
    ("SID_0207", "Guard", 2.54, "Intruder! Stand where you are!"),
    ("SID_0208", "Guard", 0.85, "Halt!"),
    ("SID_0209", "Guard", 2.13, "Gone. Back to my round."),
    ("SID_0210", "Guard", 1.4, "Where did you go?"),
    ("SID_0302", "Odo", 3.11, "The circuit burnt out. Wire it again."),
]

# A nod's depth in degrees, by the nod's place in a group of five (a stress every few syllables).
NODS = [4.0, 2.5, 5.5, 3.0, 2.0]
NOD_SECONDS = 0.25


def quat_x(deg):
    h = math.radians(deg) / 2
    return (math.sin(h), 0.0, 0.0, math.cos(h))


def keys(pairs):
    return " ".join("%g %.4f" % (round(t, 4), v) for t, v in pairs)


def nod_keys(seconds):
    """(time, degrees): down and up once a nod, at rest from the last whole nod to the end."""
    out = [(0.0, 0.0)]
    count = int(seconds / NOD_SECONDS)
    for i in range(count):
        out.append((i * NOD_SECONDS + NOD_SECONDS / 2, NODS[i % len(NODS)]))
        out.append(((i + 1) * NOD_SECONDS, 0.0))
    if out[-1][0] < seconds:
        out.append((seconds, 0.0))
    return out


def lipsync(line_id, speaker, seconds, text):
    figure, height = SPEAKERS[speaker]
    rest_y = 0.7 * height / 1.75
    nods = nod_keys(seconds)
    rotation = [[(t, quat_x(d)[c]) for t, d in nods] for c in range(4)]
    tracks = [(c, rotation[c]) for c in range(4)]
    tracks += [(c, [(0, 1.0)]) for c in (4, 5, 6)]
    tracks += [(8, [(0, 0.0)]), (9, [(0, rest_y)]), (10, [(0, 0.0)])]
    body = "\n".join("            <Track><Component>%d</Component><Keys>%s</Keys></Track>" % (c, keys(k))
                     for c, k in tracks)
    return """<?xml version="1.0"?>
<!-- The lip-sync of %s's line %s ("%s"): %s's head
     (rig channel %d) nods in the line's rhythm for the %g s of the recording.
     Made by make_lipsync.py; written into %s.vpc by vn_vpc_writer at build time. -->
<VnNodeFile>
    <AnimStream>
        <Name>%s_LipSync</Name>
        <EndTime>%g</EndTime>
        <Duration>%g</Duration>
        <Flags>0</Flags>
        <Channel>
            <Name>%s|Head</Name>
            <RigChannel>%d</RigChannel>
%s
        </Channel>
    </AnimStream>
</VnNodeFile>
""" % (speaker, line_id, text, speaker, HEAD_CHANNEL, seconds, line_id, line_id, seconds, seconds, figure,
       HEAD_CHANNEL, body)


def main():
    for line_id, speaker, seconds, text in LINES:
        with open(os.path.join(HERE, line_id + ".vpc.xml"), "w") as f:
            f.write(lipsync(line_id, speaker, seconds, text))


if __name__ == "__main__":
    main()
