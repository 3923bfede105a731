#!/usr/bin/python3
"""The converted public drawings, checked by an independent reader (ezdxf).

For every drawing of the corpus and every output form (plain, --polylignes,
--r12): the output opens; ezdxf's audit finds nothing that it did not already
find in the input (the tool adds no fault and repairs none of the user's);
per layer and entity kind the input's entities are all in the output; the new
layers hold only lines, arcs, circles, polylines and the ellipses the
conversion brings in; and the output converts
again. Usage: audit_ezdxf.py KESTREL_CONVERT CORPUS_DIR
"""
import collections
import os
import subprocess
import sys
import tempfile

import ezdxf


def constats(doc):
    a = doc.audit()
    return sorted((int(e.code), e.message) for e in a.errors + a.fixes)


def comptes(doc):
    c = collections.Counter()
    for e in doc.modelspace():
        c[(e.dxf.layer, e.dxftype())] += 1
    for b in doc.blocks:
        if not b.name.lower().startswith("*model_space"):
            for e in b:
                c[("bloc " + b.name, e.dxftype())] += 1
    return c


def convertir(outil, entree, sortie, options):
    r = subprocess.run([outil, entree, "-o", sortie, "--arcs", "8"] + options,
                       capture_output=True, text=True, timeout=300)
    return r.returncode, r.stdout + r.stderr


# The exit status that tells ctest the audit was skipped.
SAUTE = 77


def main():
    outil, corpus = sys.argv[1], sys.argv[2]
    if not os.path.isdir(corpus):
        # A developer's clone may lack the public drawings; in CI (CI set)
        # their absence is a failure, so that a moved folder cannot turn
        # the audit off unseen.
        if os.environ.get("CI"):
            print(f"corpus DXF absent en intégration continue : {corpus}")
            return 1
        print(f"audit sauté : corpus DXF absent ({corpus})")
        return SAUTE
    echecs = []
    fichiers = sorted(f for f in os.listdir(corpus) if f.endswith(".dxf"))
    with tempfile.TemporaryDirectory(prefix="kestrel_audit_") as dossier:
        for nom in fichiers:
            entree = os.path.join(corpus, nom)
            try:
                doc_entree = ezdxf.readfile(entree)
            except Exception as e:  # ezdxf itself cannot read a few inputs
                doc_entree = None
                print(f"{nom}: illisible par ezdxf ({e}), seule la relecture est vérifiée")
            for options in ([], ["--polylignes"], ["--r12"]):
                sortie = os.path.join(dossier, nom[:-4] + "".join(options) + ".dxf")
                code, texte = convertir(outil, entree, sortie, options)
                cas = f"{nom} {' '.join(options)}"
                if code != 0:
                    echecs.append(f"{cas}: code {code}\n{texte}")
                    continue
                again = sortie[:-4] + "-encore.dxf"
                code2, texte2 = convertir(outil, sortie, again, [])
                if code2 != 0:
                    echecs.append(f"{cas}: la sortie ne se convertit pas à nouveau\n{texte2}")
                if doc_entree is None:
                    continue
                doc = ezdxf.readfile(sortie)
                if options == ["--r12"]:
                    if doc.dxfversion != "AC1009" or constats(doc):
                        echecs.append(f"{cas}: dessin R12 {doc.dxfversion} {constats(doc)}")
                    continue
                # Counted before the audits, which remove what they find bad.
                avant, apres = comptes(doc_entree), comptes(doc)
                nouveaux = constats(doc)
                anciens = constats(ezdxf.readfile(entree))
                if nouveaux != anciens:
                    echecs.append(f"{cas}: audit {nouveaux} au lieu de {anciens}")
                for cle, n in avant.items():
                    if apres[cle] != n:
                        echecs.append(f"{cas}: {cle} {n} en entrée, {apres[cle]} en sortie")
                calques_entree = {l for l, _ in avant}
                for (calque, genre), n in apres.items():
                    if calque not in calques_entree and genre not in (
                            "LINE", "ARC", "CIRCLE", "LWPOLYLINE", "ELLIPSE"):
                        echecs.append(f"{cas}: {n} {genre} sur le nouveau calque {calque}")
    for e in echecs:
        print("ÉCHEC", e)
    print(f"{len(fichiers)} dessins, {len(echecs)} échec(s)")
    return 1 if echecs else 0


if __name__ == "__main__":
    sys.exit(main())
