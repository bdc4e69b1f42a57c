#!/usr/bin/env python3
"""Makes the filter benchmark's fixed inputs from files a Debian 12 system carries.

Run once on a machine with the packages named in README; the files it writes are kept in the
repository, so the benchmark reads the same inputs everywhere. Needs man, col and xz.
"""
import glob
import os
import random
import subprocess
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
CHARS = 1 << 20  # the size of each text, in characters
LANGS = ["en", "de", "ru", "pl"]
DICTS = {
    "en": "/usr/share/dict/american-english",
    "de": "/usr/share/dict/ngerman",
    "pl": "/usr/share/dict/polish",
    "ru": "/usr/share/hunspell/ru_RU.dic",
}
TRANSLATED = "de"  # the English texts are the originals of the German translations


def owner(path):
    out = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True).stdout
    return out.split(":")[0] if out else "?"


def render(path):
    env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", MAN_DISABLE_SECCOMP="1")
    page = subprocess.run(["man", "-l", "-E", "UTF-8", path], capture_output=True, env=env)
    plain = subprocess.run(["col", "-bx"], input=page.stdout, capture_output=True, env=env)
    return plain.stdout.decode("utf-8", "replace")


def pages(lang):
    if lang == "en":
        names = {os.path.relpath(p, "/usr/share/man/" + TRANSLATED)
                 for p in glob.glob("/usr/share/man/%s/man*/*" % TRANSLATED)}
        found = [os.path.join("/usr/share/man", n) for n in names]
    else:
        found = glob.glob("/usr/share/man/%s/man*/*" % lang)
    return sorted(p for p in found if os.path.isfile(p) and not os.path.islink(p))


def text(lang, packages):
    parts = []
    for p in pages(lang):
        body = render(p)
        if body.strip():
            parts.append(body)
            packages.add(owner(p))
    joined = "\n".join(parts)
    # Short corpora are repeated up to the size; long ones cut at a line end.
    while len(joined) < CHARS:
        joined += "\n" + joined
    cut = joined.rfind("\n", 0, CHARS)
    return joined[:cut + 1]


def words(lang, texts, rng):
    seen = set()
    pool = []
    with open(DICTS[lang], encoding="utf-8", errors="replace") as f:
        for line in f:
            w = line.strip().split("/")[0]
            if not (5 <= len(w) <= 16) or not w.isalpha() or w.lower() in seen:
                continue
            if lang == "ru" and not all("\u0400" <= c <= "\u04ff" for c in w):
                continue
            seen.add(w.lower())
            pool.append(w)
    rng.shuffle(pool)
    folded = [t.upper() for t in texts]
    chosen = []
    for w in pool:
        if not any(w.upper() in t for t in folded):
            chosen.append(w)
            if len(chosen) == 10000:
                break
    return chosen


def short_words(texts):
    # One and two letters absent from every text, as an administrator may type.
    folded = "".join(t.upper() for t in texts)
    singles = [c for c in "ЖЩЪЎĦŒ" if c not in folded][:2]
    pairs = []
    for a in "QXZJ":
        for b in "QXZJKV":
            if a + b not in folded and len(pairs) < 8:
                pairs.append((a + b).lower())
    return singles + pairs


def xz(name, content):
    path = os.path.join(HERE, name + ".xz")
    subprocess.run(["xz", "-9", "-c"], input=content.encode("utf-8"), check=True,
                   stdout=open(path, "wb"))


def main():
    rng = random.Random(19)
    packages = {}
    texts = {}
    for lang in LANGS:
        packages[lang] = set()
        texts[lang] = text(lang, packages[lang])
        xz("text-%s.txt" % lang, texts[lang])
        outside = sum(1 for c in texts[lang] if ord(c) >= 128)
        print("%s: %d characters, %.1f %% outside ASCII, from %s" % (
            lang, len(texts[lang]), 100.0 * outside / len(texts[lang]),
            " ".join(sorted(packages[lang]))), file=sys.stderr)
    for lang in LANGS:
        chosen = words(lang, list(texts.values()), rng)
        xz("words-%s.txt" % lang, "\n".join(chosen) + "\n")
        print("%s: %d words" % (lang, len(chosen)), file=sys.stderr)
    with open(os.path.join(HERE, "short-words.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(short_words(list(texts.values()))) + "\n")


if __name__ == "__main__":
    main()
