#!/usr/bin/python3
"""The converter's G-code read by real controllers' rules.

For every sample drawing and every drawing of the public corpus, with the
fixed count and with --tolerance 0.01, at 3 and 4 decimals: kestrel-convert
writes the drawing and its G-code; LinuxCNC's stand-alone interpreter (rs274)
reads the G-code with no error or warning (it still exits 0 on a bad arc, so
its output is read); every G2/G3 passes GRBL's arc rule (error 33) and
LinuxCNC's radius rule, checked here independently of the tool; and every
cutting move stays within one grid step of the lines and arcs of the
converted layers (which the conversion keeps within the tolerance of the
source curves). Prints the number of G-code files and arcs checked.

Usage: controleurs_gcode.py KESTREL_CONVERT SAMPLES_DIR CORPUS_DIR
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf.math import OCS, Vec3

SAUTE = 77
# How close the chords stand in for the converted arcs.
FINESSE = 1e-6
MOT = re.compile(r"([A-Z])([-+]?[0-9]*\.?[0-9]*)")


def rejet_grbl(r1, r2, pouces):
    mm = 25.4 if pouces else 1.0
    e = abs(r1 - r2) * mm
    return e > 0.005 and e > 0.001 * r1 * mm


def rejet_linuxcnc(r1, r2, pouces):
    e = abs(r1 - r2)
    return e > (0.002 if pouces else 0.02) and e > 0.001 * max(r1, r2)


def lire(programme):
    """The moves of a program: (g, start, end, centre), and the arc faults."""
    mouvements, fautes = [], []
    modal, ici, pouces = 0, (0.0, 0.0), False
    for ligne in programme.splitlines():
        b = re.sub(r"\([^)]*\)", "", ligne).replace(" ", "").upper()
        if not b or b == "%":
            continue
        mots = {}
        for lettre, v in MOT.findall(b):
            if lettre == "G":
                g = int(float(v))
                if g <= 3:
                    modal = g
                pouces = True if g == 20 else (False if g == 21 else pouces)
            else:
                mots[lettre] = float(v)
        if "R" in mots:
            fautes.append("mot R : " + b)
        if "X" not in mots and "Y" not in mots:
            continue
        fin = (mots.get("X", ici[0]), mots.get("Y", ici[1]))
        centre = None
        if modal >= 2:
            centre = (ici[0] + mots.get("I", 0.0), ici[1] + mots.get("J", 0.0))
            r1 = math.dist(ici, centre)
            r2 = math.dist(fin, centre)
            if rejet_grbl(r1, r2, pouces):
                fautes.append("GRBL (erreur 33) : " + b)
            if rejet_linuxcnc(r1, r2, pouces):
                fautes.append("LinuxCNC (rayons) : " + b)
        mouvements.append((modal, ici, fin, centre))
        ici = fin
    return mouvements, fautes


def points(m, n=8):
    g, a, b, c = m
    if g <= 1:
        return [(a[0] + (b[0] - a[0]) * k / n, a[1] + (b[1] - a[1]) * k / n)
                for k in range(n + 1)]
    r1, r2 = math.dist(a, c), math.dist(b, c)
    t1 = math.atan2(a[1] - c[1], a[0] - c[0])
    t2 = math.atan2(b[1] - c[1], b[0] - c[0])
    d = (t2 - t1) if g == 3 else (t1 - t2)
    while d <= 1e-12:
        d += 2 * math.pi
    if g == 2:
        d = -d
    return [(c[0] + (r1 + (r2 - r1) * k / n) * math.cos(t1 + d * k / n),
             c[1] + (r1 + (r2 - r1) * k / n) * math.sin(t1 + d * k / n))
            for k in range(n + 1)]


def dist_segment(p, a, b):
    vx, vy = b[0] - a[0], b[1] - a[1]
    l2 = vx * vx + vy * vy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * vx + (p[1] - a[1]) * vy) / l2))
    return math.hypot(p[0] - a[0] - t * vx, p[1] - a[1] - t * vy)


class Formes:
    """The lines and arcs of the converted layers, in a grid of cells."""

    def __init__(self, formes, cellule):
        self.cellule = cellule
        self.cases = {}
        for f in formes:
            x0, y0, x1, y1 = f[-1]
            for i in range(int(x0 // cellule), int(x1 // cellule) + 1):
                for j in range(int(y0 // cellule), int(y1 // cellule) + 1):
                    self.cases.setdefault((i, j), []).append(f)

    def distance(self, p):
        i, j = int(p[0] // self.cellule), int(p[1] // self.cellule)
        d = math.inf
        for di in (-1, 0, 1):
            for dj in (-1, 0, 1):
                for f in self.cases.get((i + di, j + dj), ()):
                    d = min(d, dist_forme(p, f))
        return d


def dist_forme(p, f):
    return dist_segment(p, f[1], f[2])


def segment(a, b):
    return ("L", a, b, (min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1])))


def formes_converties(chemin):
    """The converted layers' lines, and their arcs as fine chords (within
    FINESSE), in world coordinates; None when they do not lie in the XY
    plane (the G-code is their projection)."""
    doc = ezdxf.readfile(chemin)
    formes = []
    for e in doc.modelspace():
        if not e.dxf.layer.endswith("-ARCS"):
            continue
        if e.dxftype() == "LINE":
            if abs(e.dxf.start.z) > 1e-9 or abs(e.dxf.end.z) > 1e-9:
                return None
            formes.append(segment((e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)))
        elif e.dxftype() in ("ARC", "CIRCLE"):
            # Chords of the arc's own sweep (a sweep of a few nanodegrees on
            # a huge radius stays one chord, never a whole circle).
            c, r = e.dxf.center, e.dxf.radius
            if e.dxftype() == "ARC":
                a0 = math.radians(e.dxf.start_angle)
                tour = math.radians((e.dxf.end_angle - e.dxf.start_angle) % 360)
            else:
                a0, tour = 0.0, 2 * math.pi
            pas_angle = 2 * math.acos(max(-1.0, 1 - FINESSE / r)) if r > 0 else tour
            n = max(1, math.ceil(tour / pas_angle))
            ocs = OCS(e.dxf.extrusion)
            pts = [ocs.to_wcs(Vec3(c.x + r * math.cos(a0 + tour * k / n),
                                   c.y + r * math.sin(a0 + tour * k / n), c.z))
                   for k in range(n + 1)]
            pts = [(v.x, v.y, v.z) for v in pts]
            if any(abs(v[2]) > 1e-9 for v in pts):
                return None
            formes += [segment(a[:2], b[:2]) for a, b in zip(pts, pts[1:])]
    return formes


def rs274(programme, dossier):
    """rs274's complaints: every line that is neither a canonical call nor
    its start-up word."""
    r = subprocess.run(["rs274", "-g", programme], capture_output=True, text=True,
                       timeout=300, cwd=dossier, stdin=subprocess.DEVNULL)
    plaintes = [l for l in (r.stdout + r.stderr).splitlines()
                if l.strip() and l.strip() != "executing"
                and not re.match(r"^\s*\d+ N\.\.\.\.\. ", l)]
    if r.returncode != 0:
        plaintes.append(f"code de sortie {r.returncode}")
    return plaintes


def main():
    outil, echantillons, corpus = sys.argv[1:4]
    ci = bool(os.environ.get("CI"))
    if shutil.which("rs274") is None:
        if ci:
            print("rs274 (paquet linuxcnc-uspace) absent en intégration continue")
            return 1
        print("contrôle sauté : rs274 absent (paquet Debian linuxcnc-uspace, "
              "installé par scripts/dependances.sh)")
        return SAUTE
    dessins = sorted(os.path.join(echantillons, f) for f in os.listdir(echantillons)
                     if f.endswith(".dxf"))
    if os.path.isdir(corpus):
        dessins += sorted(os.path.join(corpus, f) for f in os.listdir(corpus)
                          if f.endswith(".dxf"))
    elif ci:
        print(f"corpus DXF absent en intégration continue : {corpus}")
        return 1
    else:
        print(f"corpus DXF absent ({corpus}) : échantillons seuls")
    echecs = []
    nb_fichiers = nb_arcs = nb_mouvements = 0
    ecart_max = 0.0
    hors_plan = set()
    with tempfile.TemporaryDirectory(prefix="kestrel_gcode_") as dossier:
        for dessin in dessins:
            nom = os.path.splitext(os.path.basename(dessin))[0]
            for mode in ([], ["--tolerance", "0.01"]):
                for decimales in (3, 4):
                    etiquette = f"{nom} {' '.join(mode) or 'nombre fixe'} {decimales} décimales"
                    dxf = os.path.join(dossier, "sortie.dxf")
                    ngc = os.path.join(dossier, "sortie.ngc")
                    # The converted layers alone, as a minimal R12 drawing.
                    r = subprocess.run([outil, dessin, "-o", dxf, "--r12", "--gcode", ngc,
                                        "--decimales", str(decimales)] + mode,
                                       capture_output=True, text=True, timeout=600)
                    if r.returncode != 0:
                        # A drawing the converter refuses is the converter
                        # tests' business; one it converts must cut.
                        if os.path.exists(ngc):
                            echecs.append(f"{etiquette} : G-code écrit malgré l'échec")
                        continue
                    with open(ngc, encoding="ascii") as f:
                        programme = f.read()
                    nb_fichiers += 1
                    for p in rs274(ngc, dossier):
                        echecs.append(f"{etiquette} : rs274 : {p}")
                    mouvements, fautes = lire(programme)
                    echecs += [f"{etiquette} : {x}" for x in fautes]
                    nb_arcs += sum(1 for m in mouvements if m[0] >= 2)
                    formes = formes_converties(dxf)
                    if formes is None:
                        hors_plan.add(nom)
                        continue
                    pas = 10.0 ** -decimales
                    etendue = max([f[-1][2] - f[-1][0] for f in formes] +
                                  [f[-1][3] - f[-1][1] for f in formes] + [1.0])
                    index = Formes(formes, etendue / 128)
                    for m in mouvements:
                        if m[0] == 0:
                            continue
                        nb_mouvements += 1
                        d = max(index.distance(p) for p in points(m))
                        ecart_max = max(ecart_max, d)
                        if d > pas * (1 + 1e-6) + FINESSE:
                            echecs.append(f"{etiquette} : à {d:.6g} des éléments convertis "
                                          f"(pas {pas:g}) : {m}")
                    os.remove(ngc)
    print(f"{nb_fichiers} fichier(s) G-code lus par rs274, {nb_arcs} arc(s) G2/G3 "
          f"contrôlés (règles GRBL et LinuxCNC), {nb_mouvements} mouvement(s) de coupe "
          f"à au plus {ecart_max:.3g} des éléments convertis")
    if hors_plan:
        print(f"écart non mesuré (éléments convertis hors du plan XY) : {sorted(hors_plan)}")
    for e in echecs[:50]:
        print(e)
    if len(echecs) > 50:
        print(f"... et {len(echecs) - 50} autre(s)")
    return 1 if echecs or nb_fichiers == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
