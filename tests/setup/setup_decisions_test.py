#!/usr/bin/env python3
# What scripts/setup decides on a given machine: which packages it asks apt for, when it
# stops for a conflict, how it waits for a busy package manager in any language, what apt
# is given through sudo, and when it makes the French locale. apt-get, dpkg-query, sudo,
# id, locale and locale-gen are stubs on PATH that answer as that machine would and record
# what they were asked, so nothing here touches the machine's packages or locales. A row
# whose user has no sudo runs with a PATH on which there is none.
# Usage: setup_decisions_test.py PATH_TO_SCRIPTS_SETUP
import os
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SETUP = Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 else None

# dpkg-query -W -f='${Status}' PKG: installed if listed in $STUB/installed (or if "*" is).
DPKG_QUERY = r"""#!/bin/sh
for p; do :; done
grep -qx -e "$p" -e '[*]' "$STUB/installed" && { printf 'install ok installed'; exit 0; }
echo "dpkg-query: no packages found matching $p" >&2
exit 1
"""
# apt-get: records each call, and in $STUB/envs what it was run with, past sudo or not, and
# whether its input is a terminal (set-up is given one). -s prints the plan
# (Inst for each name asked, and Remv VICTIM for each line "CULPRIT VICTIM" of $STUB/removes
# whose culprit is asked for). An install takes those victims, and those of $STUB/late (an
# archive changed since the plan), away, or with --no-remove refuses as apt does. Other
# calls fail as a held lock does while the first line of $STUB/locked counts down (each
# line is one call's count: the lock taken again by the next), in the language gettext
# would choose (LC_ALL=C alone outweighs LANGUAGE; C.UTF-8 does not).
APT_GET = r"""#!/bin/sh
echo "$*" >>"$STUB/calls"
[ -t 0 ] && input=terminal || input=other
echo "SUDO_USER=${SUDO_USER:-} DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} LC_ALL=${LC_ALL:-} input=$input $*" >>"$STUB/envs"
victims() { # FILE...: the victims of the culprits asked for
    cat "$@" | while read -r culprit victim; do
        case " $ARGS " in *" $culprit "*) echo "$victim" ;; esac
    done
}
ARGS="$*"
no_remove=false
case " $* " in *" --no-remove "*) no_remove=true ;; esac
refuse() {
    echo "E: Packages need to be removed but remove is disabled." >&2
    exit 100
}
case " $* " in *" -s "*)
    if [ -n "$(victims "$STUB/removes")" ] && $no_remove; then refuse; fi
    for a; do case $a in -*|install) ;; *) echo "Inst $a (1.0 Debian:12/stable [amd64])" ;; esac; done
    victims "$STUB/removes" | sed 's/.*/Remv & [1.0]/'
    exit 0 ;;
esac
n=$(head -n 1 "$STUB/locked")
rest() { tail -n +2 "$STUB/locked" >"$STUB/locked.rest"; mv "$STUB/locked.rest" "$STUB/locked"; }
if [ -n "$n" ] && [ "$n" != 0 ]; then
    [ "$n" = forever ] || { echo $((n - 1)); tail -n +2 "$STUB/locked"; } >"$STUB/locked.next"
    [ "$n" = forever ] || mv "$STUB/locked.next" "$STUB/locked"
    locale=${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}
    case $locale in ''|C|POSIX) words=C ;; *) words=${LANGUAGE:-$locale} ;; esac
    case $words in
        fr*) echo "E: Impossible d'obtenir le verrou /var/lib/dpkg/lock-frontend. Il est tenu par le processus 4242 (unattended-upgr)" >&2 ;;
        *) echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2 ;;
    esac
    exit 100
fi
[ -z "$n" ] || rest
case " $* " in *" install "*)
    gone=$(victims "$STUB/removes" "$STUB/late")
    if [ -n "$gone" ] && $no_remove; then refuse; fi
    echo "$gone" | grep . >>"$STUB/removed" || true ;;
esac
exit 0
"""
# sudo: records what it was asked in $STUB/sudo, and runs it with the environment sudo's
# env_reset leaves (PATH; LANG, LANGUAGE and LC_* as they pass its check), where the stubs
# keep their state, SUDO_USER, and the VAR=value words before the command. Under a rule
# allowing only apt-get ($STUB/sudo-rule), it refuses any other command, and any variable
# env_reset would not keep, as sudo does for a rule without SETENV.
SUDO = r"""#!/bin/sh
printf '%s\n' "$*" >>"$STUB/sudo"
vars=
while :; do
    case $1 in
        *=*)
            if [ "$(cat "$STUB/sudo-rule")" = apt-get ] &&
               ! echo "$1" | grep -qE '^(LANG|LANGUAGE|LINGUAS|LC_[A-Z]+|COLORTERM|TERM)=[^%/]*$'; then
                echo "sudo: sorry, you are not allowed to set the following environment variables: ${1%%=*}" >&2
                exit 1
            fi
            vars="$vars $1"
            shift ;;
        *) break ;;
    esac
done
if [ "$(cat "$STUB/sudo-rule")" = apt-get ] && [ "${1##*/}" != apt-get ]; then
    echo "Sorry, user tester is not allowed to execute '$*' as root on stub." >&2
    exit 1
fi
exec env -i PATH="$PATH" STUB="$STUB" SUDO_USER=tester \
    $(env | grep -E '^(LANG|LANGUAGE|LC_[A-Z]+)=[^%/]*$') $vars "$@"
"""
ID = r"""#!/bin/sh
[ "$1" = -u ] && exec cat "$STUB/uid"
exec /usr/bin/id "$@"
"""
LOCALE = r"""#!/bin/sh
[ "$1" = -a ] && exec cat "$STUB/locales"
exit 1
"""
# locale-gen makes each locale uncommented in $STUB/locale.gen, and says who ran it.
LOCALE_GEN = r"""#!/bin/sh
echo "SUDO_USER=${SUDO_USER:-}" >>"$STUB/locale-gen"
grep -E '^[a-zA-Z]' "$STUB/locale.gen" | while read -r name charset; do
    echo "$name" | sed 's/UTF-8$/utf8/' >>"$STUB/locales"
done
"""
# /etc/locale.gen as Debian ships it: every locale commented out.
LOCALE_LIST = """# This file lists locales that you wish to have built.
# en_US.UTF-8 UTF-8
# fr_BE.UTF-8 UTF-8
# fr_FR ISO-8859-1
# fr_FR.UTF-8 UTF-8
# fr_FR@euro ISO-8859-15
"""
BARE_LOCALES = ["C", "C.utf8", "POSIX"]
FRENCH = dict(LANG="fr_FR.UTF-8", LC_ALL="fr_FR.UTF-8", LANGUAGE="fr:en")

PIPEWIRE_DESKTOP = ["pipewire", "pipewire-bin", "pipewire-pulse", "pipewire-alsa", "wireplumber", "libasound2-plugins"]
PULSEAUDIO_DESKTOP = ["pulseaudio", "pulseaudio-utils", "libasound2-plugins"]
BUILT_BEFORE = ["g++", "cmake", "ninja-build", "pkgconf", "qt6-base-dev"]

# name, sets, installed, CI, apt would remove (at the plan, or only at the install: late),
# lock failures (a count, or one count a locked call), the language, the user (root unless
# uid), what sudo lets that user do (rule: "all" unless "apt-get", or None for no sudo at
# all), QUIBRELLE_LOCK_WAIT (unset where wait is None), the locales made and the locale
# list, then what must follow: exit status, names the install must hold, names it must not
# hold (install None: no install at all; "any": not checked), whether a name comes with its
# recommendations, text that stderr must show exactly once, how many lines stderr may
# have, whether locale-gen runs (by default: where the test set is asked for and
# fr_FR.UTF-8 is not made yet, and the set-up gets that far), and for a user other than
# root, each command asked of sudo in order (apt-get with its subcommand).
CASES = [
    dict(name="program_alone_on_a_bare_machine", sets=["build"], installed=[],
         exit=0, holds=["g++", "cmake", "qt6-base-dev", "libsndfile1-dev", "libasound2-plugins", "libpulse-dev"],
         lacks=["libgtest-dev", "xvfb", "pulseaudio", "pipewire", "clang", "lintian", "weston", "orca"],
         recommends={"g++": False, "qt6-base-dev": False}),
    dict(name="screenshot_adds_the_private_x_server", sets=["build", "screen"], installed=BUILT_BEFORE,
         exit=0, holds=["xvfb", "openbox", "fonts-dejavu-core", "fonts-liberation"],
         lacks=["g++", "cmake", "libgtest-dev", "pulseaudio", "pipewire"]),
    dict(name="nothing_missing_asks_apt_nothing", sets=["build"],
         installed=["g++", "cmake", "ninja-build", "pkgconf", "qt6-base-dev", "qt6-base-dev-tools",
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
    # The combined run names a build package as the culprit, as the build set alone does.
    dict(name="a_removal_by_a_build_package_is_named_beside_the_tests", sets=["build", "test"],
         installed=["libasound2-plugins"], removes=[("libpulse-dev", "libasound2-plugins")],
         exit=1, install=None, lines=1, says="installing libpulse-dev would remove libasound2-plugins"),
    # Where the archive changed between the plan and the install, apt itself refuses.
    dict(name="a_removal_seen_only_at_the_install_is_refused", sets=["build"], installed=["libasound2-plugins"],
         late=[("libpulse-dev", "libasound2-plugins")], exit=100, holds=["libpulse-dev"],
         says="remove is disabled"),
    dict(name="a_busy_package_manager_in_french_is_waited_for", sets=["build"], installed=[], locked="3",
         lang=FRENCH, exit=0, holds=["g++"], says="waiting for it"),
    dict(name="a_package_manager_busy_too_long_in_french_names_its_holder", sets=["build"], installed=[],
         locked="forever", lang=FRENCH, exit=100, install=None, says="held by process 4242"),
    dict(name="the_wait_is_five_minutes_unless_told", sets=["build"], installed=[], locked="3", wait=None,
         exit=0, holds=["g++"], says="waiting for it, up to 300 s"),
    # sudo keeps the user's language: apt's is set past it.
    dict(name="a_user_with_sudo_in_french", sets=["build", "test"], installed=[], uid="1000", locked="2",
         lang=FRENCH, exit=0, holds=["g++", "orca"], says="waiting for it",
         sudo=["apt-get update"] * 3 + ["apt-get install", "apt-get install", "sed", "locale-gen"]),
    dict(name="the_french_locale_missing_from_the_list_is_added", sets=["test"], installed=[],
         locale_list="# en_US.UTF-8 UTF-8\n", exit=0, holds=["locales"]),
    dict(name="the_french_locale_made_by_a_user_with_sudo", sets=["test"], installed=["*"], uid="1000",
         exit=0, install=None, sudo=["sed", "locale-gen"]),
    dict(name="the_french_locale_added_by_a_user_with_sudo", sets=["test"], installed=["*"], uid="1000",
         locale_list="# en_US.UTF-8 UTF-8\n", exit=0, install=None, sudo=["tee", "locale-gen"]),
    # Where nothing needs root, no one is asked for it.
    dict(name="nothing_to_install_asks_sudo_nothing", sets=["build", "test"], installed=["*"], uid="1000",
         locales=BARE_LOCALES + ["fr_FR.utf8"], exit=0, install=None, lines=0, sudo=[]),
    dict(name="nothing_to_install_and_no_sudo", sets=["build", "test"], installed=["*"], uid="1000", rule=None,
         locales=BARE_LOCALES + ["fr_FR.utf8"], exit=0, install=None, lines=0, sudo=[]),
    # The locale is the tests' second pass, not the program's: set-up goes on without it.
    dict(name="no_french_locale_and_no_sudo", sets=["test"], installed=["*"], uid="1000", rule=None,
         exit=0, install=None, lines=1, says="locale is missing, and making it needs root or sudo",
         localegen=False, sudo=[]),
    dict(name="packages_missing_and_no_sudo", sets=["build"], installed=[], uid="1000", rule=None,
         exit=1, install=None, lines=1, says="needs root: run this as root, or as a user with sudo", sudo=[]),
    # sudo runs apt-get itself, given only variables env_reset keeps, so a rule allowing
    # apt-get alone works.
    dict(name="a_sudoers_rule_allowing_only_apt_get", sets=["build"], installed=[], uid="1000", rule="apt-get",
         exit=0, holds=["g++", "libpulse-dev"], sudo=["apt-get update", "apt-get install"]),
    dict(name="a_sudoers_rule_allowing_only_apt_get_makes_no_locale", sets=["test"], installed=["*"],
         uid="1000", rule="apt-get", exit=0, install=None, says="locale could not be made", localegen=False,
         sudo=["sed"]),
    # One deadline for the run: three calls, each locked for less than it, time out together.
    dict(name="one_deadline_over_several_locked_calls", sets=["build", "test"], installed=[],
         locked=["15", "15", "15"], wait="2", exit=100, install="any", says="still busy after 2 s"),
    dict(name="a_french_locale_already_made_is_left_alone", sets=["test"], installed=[],
         locales=BARE_LOCALES + ["fr_FR.utf8"], exit=0, holds=["locales"], localegen=False),
    dict(name="the_program_alone_makes_no_locale", sets=["build", "screen"], installed=[], exit=0,
         holds=["g++"], localegen=False),
]


def executable(path, text):
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


def path_without_sudo(farm):
    """A folder of links to every command on PATH but sudo, for a user who has none."""
    for folder in os.environ["PATH"].split(os.pathsep):
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            target = os.path.join(folder, name)
            if name != "sudo" and not (farm / name).exists() and os.access(target, os.X_OK) \
                    and not os.path.isdir(target):
                (farm / name).symlink_to(target)
    return str(farm)


def asked_of_sudo(line):
    """The command a sudo call ran, as "apt-get SUBCOMMAND" or the program's name."""
    words = [w for w in line.split() if "=" not in w or w.startswith("-")]
    program = os.path.basename(words[0]) if words else ""
    if program == "apt-get":
        return "apt-get " + next(w for w in words[1:] if not w.startswith("-"))
    return program


class SetupDecisions(unittest.TestCase):
    def run_setup(self, case, stub):
        bin_dir = stub / "bin"
        bin_dir.mkdir()
        rule = case.get("rule", "all")
        stubs = [("dpkg-query", DPKG_QUERY), ("apt-get", APT_GET), ("id", ID), ("locale", LOCALE),
                 ("locale-gen", LOCALE_GEN)] + ([("sudo", SUDO)] if rule else [])
        for name, text in stubs:
            executable(bin_dir / name, text)
        (stub / "sudo-rule").write_text(rule or "")
        (stub / "installed").write_text("".join(p + "\n" for p in case["installed"]))
        (stub / "removes").write_text("".join(f"{c} {v}\n" for c, v in case.get("removes", [])))
        (stub / "late").write_text("".join(f"{c} {v}\n" for c, v in case.get("late", [])))
        locked = case.get("locked", "0")
        (stub / "locked").write_text("".join(n + "\n" for n in ([locked] if isinstance(locked, str) else locked)))
        (stub / "uid").write_text(case.get("uid", "0"))
        (stub / "locales").write_text("".join(n + "\n" for n in case.get("locales", BARE_LOCALES)))
        (stub / "locale.gen").write_text(case.get("locale_list", LOCALE_LIST))
        for record in ("calls", "envs", "sudo", "removed", "locale-gen"):
            (stub / record).write_text("")
        env = {k: v for k, v in os.environ.items()
               if k not in ("CI", "LANG", "LANGUAGE", "QUIBRELLE_LOCK_WAIT") and not k.startswith("LC_")}
        # The wait is bounded only where the lock is never given up: a row whose lock is
        # freed must pass however slowly a loaded machine runs it.
        wait = case.get("wait") or ("1" if case.get("locked") == "forever" else "600")
        system_path = env["PATH"]
        if not rule:
            (stub / "system").mkdir()
            system_path = path_without_sudo(stub / "system")
        env.update(PATH=f"{bin_dir}:{system_path}", STUB=str(stub), QUIBRELLE_LOCK_POLL="0.05", QUIBRELLE_LOCK_WAIT=wait,
                   QUIBRELLE_LOCALE_GEN=str(stub / "locale.gen"), **case.get("lang", {}))
        if "wait" in case and case["wait"] is None:
            del env["QUIBRELLE_LOCK_WAIT"]
        if "ci" in case:
            env["CI"] = case["ci"]
        # On a terminal, as a person runs it: what apt-get is given instead shows below.
        terminal, user_side = os.openpty()
        try:
            result = subprocess.run([str(SETUP), *case["sets"]], env=env, stdin=user_side, capture_output=True,
                                    text=True, timeout=120)
        finally:
            os.close(terminal)
            os.close(user_side)
        calls = (stub / "calls").read_text().splitlines()
        return result, calls

    def test_decisions(self):
        for case in CASES:
            with self.subTest(case["name"]), tempfile.TemporaryDirectory() as tmp:
                stub = Path(tmp)
                result, calls = self.run_setup(case, stub)
                self.assertEqual(result.returncode, case["exit"], result.stderr)
                installs = [c.split() for c in calls if c.split()[:1] == ["install"] and " -s " not in f" {c} "]
                if case.get("install", True) is None:
                    self.assertEqual(installs, [], calls)
                elif case.get("install") != "any":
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
                self.assertEqual((stub / "removed").read_text(), "", "an installed package was taken away")
                # Every apt-get speaks untranslated and has no terminal to ask anything on;
                # what changes the machine runs past sudo for anyone but root, and only
                # root's is told not to ask (sudo keeps no DEBIAN_FRONTEND); a plan is
                # asked for as the user.
                root = case.get("uid", "0") == "0"
                for seen in (stub / "envs").read_text().splitlines():
                    plan = " -s " in f" {seen} "
                    sudo_user, frontend = ("", "noninteractive") if root or plan else ("tester", "")
                    self.assertTrue(seen.startswith(f"SUDO_USER={sudo_user} DEBIAN_FRONTEND={frontend} LC_ALL=C "
                                                    "input=other "), seen)
                # What was asked of sudo, in order; root asks it nothing.
                asked = [asked_of_sudo(line) for line in (stub / "sudo").read_text().splitlines()]
                self.assertEqual(asked, [] if root else case["sudo"], (stub / "sudo").read_text())
                if "says" in case:
                    self.assertEqual(result.stderr.count(case["says"]), 1, result.stderr)
                if "lines" in case:
                    self.assertEqual(len(result.stderr.strip().splitlines()), case["lines"], result.stderr)
                self.check_french_locale(case, stub, result)

    def check_french_locale(self, case, stub, result):
        made_before = "fr_FR.utf8" in case.get("locales", BARE_LOCALES)
        expected = case.get("localegen", "test" in case["sets"] and not made_before and result.returncode == 0)
        runs = (stub / "locale-gen").read_text().splitlines()
        listed = (stub / "locale.gen").read_text()
        before = case.get("locale_list", LOCALE_LIST)
        if not expected:
            self.assertEqual(runs, [])
            self.assertEqual(listed, before)
            return
        self.assertEqual(runs, ["SUDO_USER=tester" if case.get("uid", "0") != "0" else "SUDO_USER="])
        self.assertIn("fr_FR.utf8", (stub / "locales").read_text().splitlines())
        # Only the one line changes: the other locales stay as the person left them.
        self.assertEqual(listed.splitlines().count("fr_FR.UTF-8 UTF-8"), 1, listed)
        self.assertEqual([l for l in listed.splitlines() if l != "fr_FR.UTF-8 UTF-8"],
                         [l for l in before.splitlines() if l != "# fr_FR.UTF-8 UTF-8"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
