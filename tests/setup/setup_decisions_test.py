#!/usr/bin/env python3
# What scripts/setup decides on a given machine: which packages it asks apt for, when it
# stops for a conflict, how it waits for a busy package manager. apt-get and dpkg-query are
# stubs on PATH that answer as that machine would and record what they were asked, so
# nothing here touches the machine's packages.
# Usage: setup_decisions_test.py PATH_TO_SCRIPTS_SETUP
import os
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SETUP = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None

# dpkg-query -W -f='${Status}' PKG: installed if listed in $STUB/installed.
DPKG_QUERY = r'''#!/bin/sh
for p; do :; done
grep -qx "$p" "$STUB/installed" && { printf 'install ok installed'; exit 0; }
echo "dpkg-query: no packages found matching $p" >&2
exit 1
'''
# apt-get: records each call; -s prints the plan (Inst for each name asked, and Remv VICTIM
# for each line "CULPRIT VICTIM" of $STUB/removes whose culprit is asked for); other calls
# fail as a held lock does while $STUB/locked counts down.
APT_GET = r'''#!/bin/sh
echo "$*" >>"$STUB/calls"
case " $* " in *" -s "*)
    for a; do case $a in -*|install) ;; *) echo "Inst $a (1.0 Debian:12/stable [amd64])" ;; esac; done
    while read -r culprit victim; do
        case " $* " in *" $culprit "*) echo "Remv $victim [1.0]" ;; esac
    done <"$STUB/removes"
    exit 0 ;;
esac
n=$(cat "$STUB/locked")
if [ "$n" != 0 ]; then
    [ "$n" = forever ] || echo $((n - 1)) >"$STUB/locked"
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
    exit 100
fi
'''
SUDO = '#!/bin/sh\nexec "$@"\n'

PIPEWIRE_DESKTOP = ["pipewire", "pipewire-bin", "pipewire-pulse", "pipewire-alsa", "wireplumber", "libasound2-plugins"]
PULSEAUDIO_DESKTOP = ["pulseaudio", "pulseaudio-utils", "libasound2-plugins"]
BUILT_BEFORE = ["g++", "cmake", "ninja-build", "pkg-config", "qt6-base-dev"]

# name, sets, installed, CI, apt would remove, lock failures, then what must follow:
# exit status, names the install must hold, names it must not hold (install None: no install
# at all), whether a name comes with its recommendations, text that stderr must show exactly
# once, and how many lines stderr may have.
CASES = [
    dict(name="program_alone_on_a_bare_machine", sets=["build"], installed=[],
         exit=0, holds=["g++", "cmake", "qt6-base-dev", "libsndfile1-dev", "libasound2-plugins", "libpulse-dev"],
         lacks=["libgtest-dev", "xvfb", "pulseaudio", "pipewire", "clang", "lintian", "weston", "orca"],
         recommends={"g++": False, "qt6-base-dev": False}),
    dict(name="screenshot_adds_the_private_x_server", sets=["build", "screen"], installed=BUILT_BEFORE,
         exit=0, holds=["xvfb", "openbox", "fonts-dejavu-core", "fonts-liberation"],
         lacks=["g++", "cmake", "libgtest-dev", "pulseaudio", "pipewire"]),
    dict(name="nothing_missing_asks_apt_nothing", sets=["build"],
         installed=["g++", "cmake", "ninja-build", "pkg-config", "qt6-base-dev", "qt6-base-dev-tools",
                    "qt6-qpa-plugins", "libgl-dev", "libsndfile1-dev", "libasound2-dev", "libasound2-plugins",
                    "libpulse-dev", "libxcb1-dev"],
         exit=0, install=None),
    dict(name="tests_on_a_pipewire_desktop_get_pipewire", sets=["build", "test"], installed=PIPEWIRE_DESKTOP,
         exit=0, holds=["libgtest-dev", "pulseaudio-utils", "orca", "devscripts", "xvfb"],
         lacks=["pulseaudio", "pipewire-pulse", "libasound2-plugins"],
         recommends={"orca": True, "libgtest-dev": True, "devscripts": False, "xvfb": False}),
    dict(name="tests_on_a_pipewire_desktop_missing_its_tools", sets=["test"],
         installed=["pipewire", "pipewire-pulse", "pipewire-alsa"],
         exit=0, holds=["pipewire-bin", "wireplumber"], lacks=["pulseaudio", "pipewire-pulse"]),
    dict(name="tests_elsewhere_get_pulseaudio", sets=["build", "test"], installed=PULSEAUDIO_DESKTOP,
         exit=0, holds=["libgtest-dev"], lacks=["pulseaudio", "pipewire", "pipewire-pulse", "wireplumber"]),
    dict(name="tests_on_a_bare_machine_get_pulseaudio", sets=["test"], installed=[],
         exit=0, holds=["pulseaudio", "pulseaudio-utils"], lacks=["pipewire-pulse", "wireplumber"]),
    dict(name="ci_gets_both_servers", sets=["build", "test"], installed=[], ci="true",
         exit=0, holds=["pulseaudio", "pipewire", "pipewire-pulse", "wireplumber", "pipewire-bin"]),
    dict(name="ci_on_pipewire_adds_pulseaudio", sets=["test"], installed=PIPEWIRE_DESKTOP, ci="true",
         exit=0, holds=["pulseaudio"], lacks=["pipewire-pulse"]),
    dict(name="ci_other_than_true_is_a_desktop", sets=["test"], installed=PIPEWIRE_DESKTOP, ci="1",
         exit=0, lacks=["pulseaudio"]),
    dict(name="a_removal_stops_before_any_change", sets=["test"], installed=["pipewire", "pipewire-alsa"],
         removes=[("pulseaudio", "pipewire-alsa"), ("pulseaudio", "pipewire-audio-client-libraries")],
         exit=1, install=None, lines=1,
         says="installing pulseaudio would remove pipewire-alsa pipewire-audio-client-libraries"),
    dict(name="ci_on_pipewire_stops_rather_than_remove", sets=["test"], installed=PIPEWIRE_DESKTOP, ci="true",
         removes=[("pulseaudio", "pipewire-alsa")], exit=1, install=None, lines=1,
         says="installing pulseaudio would remove pipewire-alsa"),
    dict(name="a_removal_by_a_build_package_is_named", sets=["build"], installed=["libasound2-plugins"],
         removes=[("libpulse-dev", "libasound2-plugins")], exit=1, install=None, lines=1,
         says="installing libpulse-dev would remove libasound2-plugins"),
    dict(name="a_busy_package_manager_is_waited_for", sets=["build"], installed=[], locked="3",
         exit=0, holds=["g++"], says="waiting for it"),
    dict(name="a_package_manager_busy_too_long_ends_it", sets=["build"], installed=[], locked="forever",
         exit=100, install=None, says="still busy"),
    dict(name="an_unknown_set_is_refused", sets=["everything"], installed=[], exit=2, install=None),
]


def executable(path, text):
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


class SetupDecisions(unittest.TestCase):
    def run_setup(self, case, stub):
        bin_dir = stub / "bin"
        bin_dir.mkdir()
        executable(bin_dir / "dpkg-query", DPKG_QUERY)
        executable(bin_dir / "apt-get", APT_GET)
        executable(bin_dir / "sudo", SUDO)
        (stub / "installed").write_text("".join(p + "\n" for p in case["installed"]))
        (stub / "removes").write_text("".join(f"{c} {v}\n" for c, v in case.get("removes", [])))
        (stub / "locked").write_text(case.get("locked", "0"))
        (stub / "calls").write_text("")
        env = {k: v for k, v in os.environ.items() if k != "CI"}
        # The wait is bounded only where the lock is never given up: a row whose lock is
        # freed must pass however slowly a loaded machine runs it.
        wait = "1" if case.get("locked") == "forever" else "600"
        env.update(PATH=f"{bin_dir}:{env['PATH']}", STUB=str(stub), QUIBRELLE_LOCK_POLL="0.05", QUIBRELLE_LOCK_WAIT=wait)
        if "ci" in case:
            env["CI"] = case["ci"]
        result = subprocess.run([str(SETUP), *case["sets"]], env=env, capture_output=True, text=True, timeout=120)
        calls = (stub / "calls").read_text().splitlines()
        return result, calls

    def test_decisions(self):
        for case in CASES:
            with self.subTest(case["name"]), tempfile.TemporaryDirectory() as tmp:
                result, calls = self.run_setup(case, Path(tmp))
                self.assertEqual(result.returncode, case["exit"], result.stderr)
                installs = [c.split() for c in calls if c.split()[:1] == ["install"] and " -s " not in f" {c} "]
                if case.get("install", True) is None:
                    self.assertEqual(installs, [], calls)
                else:
                    self.assertTrue(installs, calls)
                    for call in installs:
                        self.assertIn("--no-remove", call)
                    # Each name, with whether its call takes the package's recommendations.
                    asked = {p: "--no-install-recommends" not in call for call in installs
                             for p in call if not p.startswith("-") and p != "install"}
                    self.assertFalse(set(asked) & set(case["installed"]), "asked again for an installed package")
                    self.assertLessEqual(set(case.get("holds", [])), set(asked))
                    self.assertFalse(set(case.get("lacks", [])) & set(asked))
                    for p, recommended in case.get("recommends", {}).items():
                        self.assertEqual(asked[p], recommended, p)
                if "says" in case:
                    self.assertEqual(result.stderr.count(case["says"]), 1, result.stderr)
                if "lines" in case:
                    self.assertEqual(len(result.stderr.strip().splitlines()), case["lines"], result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
