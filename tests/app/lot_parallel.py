#!/usr/bin/env python3
"""The GNU parallel recipe of docs/LOTS.md, run as written on a small folder:
one job per drawing, a failure left in the job log and redone alone with
--resume-failed, outputs byte for byte those of one kestrel-convert --lot,
and the jobs' manifests merged into one that a later batch trusts.

Usage: lot_parallel.py KESTREL_CONVERT SAMPLES LOTS.md"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SAUTE = 77


def recette(lots_md):
    texte = open(lots_md, encoding="utf-8").read()
    m = re.search(r"<!-- recette-parallel -->\n```sh\n(.*?)```", texte, re.S)
    if not m:
        raise SystemExit("recette GNU parallel introuvable dans " + lots_md)
    return m.group(1)


def fichiers(dossier, sauf=()):
    r = {}
    for racine, _, noms in os.walk(dossier):
        for n in noms:
            p = os.path.join(racine, n)
            rel = os.path.relpath(p, dossier)
            if not any(rel.endswith(s) for s in sauf):
                with open(p, "rb") as f:
                    r[rel] = f.read()
    return r


def jobs(joblog):
    with open(joblog, encoding="utf-8") as f:
        lignes = f.read().splitlines()[1:]
    # Seq Host Starttime JobRuntime Send Receive Exitval Signal Command
    return [(int(l.split("\t")[6]), l.split("\t")[8]) for l in lignes]


def main():
    convertisseur, echantillons, lots_md = (os.path.abspath(a) for a in sys.argv[1:4])
    ci = bool(os.environ.get("CI"))
    if shutil.which("parallel") is None:
        if ci:
            print("GNU parallel (paquet parallel) absent en intégration continue")
            return 1
        print("recette sautée : GNU parallel absent (paquet Debian parallel, installé par "
              "scripts/dependances.sh)")
        return SAUTE
    erreurs = []
    with tempfile.TemporaryDirectory(prefix="kestrel_parallel_") as t:
        plans = os.path.join(t, "plans")
        for rel, source in [("a/melange.dxf", "melange.dxf"), ("a/support.dxf", "support.dxf"),
                            ("b/melange.dxf", "logo.dxf"), ("b/c/LOGO.DXF", "logo.dxf")]:
            os.makedirs(os.path.dirname(os.path.join(plans, rel)), exist_ok=True)
            shutil.copy(os.path.join(echantillons, source), os.path.join(plans, rel))
        casse = os.path.join(plans, "b", "casse.dxf")
        with open(casse, "w") as f:
            f.write("pas un dessin\n")

        env = dict(os.environ)
        env["PATH"] = os.path.dirname(os.path.abspath(convertisseur)) + os.pathsep + env["PATH"]
        commande = recette(lots_md)

        def lancer(reprise):
            env["PARALLEL_REPRISE"] = reprise
            return subprocess.run(["bash", "-c", commande], cwd=t, env=env, capture_output=True,
                                  text=True, stdin=subprocess.DEVNULL, timeout=600)

        r = lancer("")
        joblog = os.path.join(t, "lot.joblog")
        premiers = jobs(joblog)
        echecs = [c for v, c in premiers if v != 0]
        if r.returncode != 1 or len(premiers) != 5 or len(echecs) != 1 or "casse.dxf" not in echecs[0]:
            erreurs.append(f"premier passage : code {r.returncode}, travaux {premiers}\n{r.stderr}")

        shutil.copy(os.path.join(echantillons, "support.dxf"), casse)
        r = lancer("--resume-failed")
        refaits = jobs(joblog)[len(premiers):]
        if r.returncode != 0 or len(refaits) != 1 or "casse.dxf" not in refaits[0][1] \
                or refaits[0][0] != 0:
            erreurs.append(f"reprise : code {r.returncode}, travaux refaits {refaits}\n{r.stderr}")

        ref = os.path.join(t, "ref", "plans")
        r = subprocess.run([convertisseur, "--lot", plans, "--dossier-sortie", ref,
                            "--tolerance", "0.01"], capture_output=True, text=True)
        if r.returncode != 0:
            erreurs.append(f"lot de référence : code {r.returncode}\n{r.stderr}")
        obtenus = fichiers(os.path.join(t, "sortie", "plans"), sauf=(".jsonl",))
        attendus = fichiers(ref, sauf=("manifeste.csv",))
        if sorted(obtenus) != sorted(attendus):
            erreurs.append(f"sorties : {sorted(obtenus)} au lieu de {sorted(attendus)}")
        for rel in sorted(set(obtenus) & set(attendus)):
            if obtenus[rel] != attendus[rel]:
                erreurs.append(f"{rel} diffère de la sortie du lot")

        # The merge of docs/LOTS.md, and a batch that trusts it.
        fusion = os.path.join(t, "manifeste.jsonl")
        with open(fusion, "wb") as f:
            for rel in sorted(fichiers(os.path.join(t, "sortie"))):
                if rel.endswith(".jsonl"):
                    with open(os.path.join(t, "sortie", rel), "rb") as m:
                        f.write(m.read())
        lignes = [json.loads(l) for l in open(fusion, encoding="utf-8") if l.strip()]
        sorties = sorted(l["sortie"] for l in lignes)
        if len(lignes) != 5 or len(set(sorties)) != 5 or \
                any(l["statut"] != "converti" for l in lignes):
            erreurs.append(f"manifeste fusionné : {lignes}")
        r = subprocess.run([convertisseur, "--lot", "plans", "--dossier-sortie", "sortie/plans",
                            "--manifeste", fusion, "--tolerance", "0.01"], cwd=t,
                           capture_output=True, text=True)
        if r.returncode != 0 or "5 inchangé(s)" not in r.stdout:
            erreurs.append(f"lot après la fusion : code {r.returncode}\n{r.stdout}{r.stderr}")

    for e in erreurs:
        print(e)
    if not erreurs:
        print("recette GNU parallel : 5 dessins, 1 échec repris seul, sorties identiques au lot, "
              "manifestes fusionnés")
    return 1 if erreurs else 0


if __name__ == "__main__":
    sys.exit(main())
