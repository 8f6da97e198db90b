#!/usr/bin/env python3
"""Checks that schema/vitrine.schema.json and vitrine-device agree.

  schema_check.py agreement --schema S --source-dir D --program P [--emulator E]
      Every valid configuration (the tables below, examples/vitrine-non-defaults.json, the fixtures
      tests/data/ok_*.json) is accepted by both; every invalid one (tests/data/invalid_configs.json)
      is rejected by the program with the expected error and by the schema at the expected key,
      or accepted by the schema where the table says it cannot express the rule.
  schema_check.py manual --schema S --manual M [--source-dir D]
      The key table of the manual page vitrine.json(5) names the schema's keys, section by
      section, each with the schema's type and default; with D, each message the page quotes
      is the program's error for a row of tests/data/invalid_configs.json. (The program's defaults are checked
      against the schema's by the schema_tests program.)
  schema_check.py shipped --schema S --conffile F --example X --schema-url U
      The shipped configuration file holds only "$schema", naming the installed schema U, so
      that every default stays the program's; the full example writes out exactly the
      schema's defaults and names the schema too, and the schema describes every key it holds.

Exits 77 (skipped) when python3-jsonschema is missing, except in CI (CI or
VITRINE_REQUIRE_TOOLS set).
"""

import argparse
import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile

SKIPPED = 77

try:
    import jsonschema
except ImportError:
    if os.environ.get("CI") or os.environ.get("VITRINE_REQUIRE_TOOLS"):
        print("python3-jsonschema is missing; CI installs it with scripts/install-deps")
        sys.exit(1)
    print("skipped: python3-jsonschema is not installed (scripts/install-deps installs it)")
    sys.exit(SKIPPED)

U32_MAX = 4294967295
I64_MAX = 9223372036854775807
U64_MAX = 18446744073709551615


def endpoint(**members):
    return {"name": "probe", **members}


# Configurations that both accept: limits, enumerations, keys the program ignores.
VALID = [
    ("empty object", {}),
    ("sections as empty objects",
     {key: {} for key in ("corvex", "runtime", "database", "cloud", "portal", "wifi", "cache",
                          "display")}),
    ("$schema and unknown top-level keys",
     {"$schema": "file:///usr/share/product-vitrine/vitrine.schema.json", "comment": [1, 2]}),
    ("unknown keys inside device sections",
     {"runtime": {"note": 1}, "database": {"x": None}, "cloud": {"region": "eu"},
      "portal": {"theme": "dark"}, "wifi": {"country": "DE"}, "cache": {"ttl": 5},
      "display": {"brightness": 80}}),
    ("every foundation setting",
     {"corvex": {"logging": {"level": "off"},
                 "errors": {"include_category": False, "include_code": False,
                            "include_message": True, "include_location": False}}}),
    ("real hardware, landscape, 4-up",
     {"runtime": {"hardware": "real", "exit_after_startup": True},
      "display": {"orientation": "landscape", "layout": "4-up"}}),
    ("lower limits",
     {"cache": {"max_bytes": 1},
      "display": {"gutter_pixels": 0, "margin_pixels": 0, "sync_interval_minutes": 1,
                  "frames_to_publish": 1},
      "portal": {"endpoint": endpoint(timeout_ms=1, http={"max_body_size": 1},
                                      udp={"resend_interval_ms": 1, "max_in_flight": 1,
                                           "session_timeout_ms": 1})}}),
    ("upper limits",
     {"cache": {"max_bytes": U64_MAX},
      "display": {"gutter_pixels": U32_MAX, "margin_pixels": U32_MAX,
                  "sync_interval_minutes": U64_MAX, "frames_to_publish": U32_MAX},
      "cloud": {"endpoint": endpoint(timeout_ms=I64_MAX, http={"max_body_size": U64_MAX},
                                     udp={"resend_interval_ms": I64_MAX, "max_in_flight": U32_MAX,
                                          "session_timeout_ms": I64_MAX})}}),
    ("endpoint with only a name", {"cloud": {"endpoint": endpoint()}}),
    ("endpoint with every member",
     {"portal": {"endpoint": endpoint(protocol="udp", bind="", connect="10.0.0.1:9",
                                      security={"mode": "dtls", "verify": "none", "peer_name": "",
                                                "ca_file": "ca.pem",
                                                "certificate_chain_file": "chain.pem",
                                                "private_key_file": "key.pem"},
                                      http={}, udp={})}}),
    ("disabled portal with its own passphrase",
     {"portal": {"enabled": False, "setup_ssid": "x", "setup_passphrase": "y"}}),
]

# The device's invalid configurations, the table that the configuration reader's tests read
# too: each row's document (or text), the program's error (its category, code and message)
# and the key at which the schema rejects it, or null where the schema cannot express the rule
# (as its descriptions say) and accepts the document.
INVALID_CONFIGS = pathlib.Path("tests", "data", "invalid_configs.json")


def invalid_configurations(args):
    table = json.loads(pathlib.Path(args.source_dir, INVALID_CONFIGS).read_text())
    for row in table["configurations"]:
        text = row["text"] if "text" in row else json.dumps(row["document"])
        schema_path = None if row["schema"] is None else tuple(row["schema"])
        yield row["name"], text, row["error"], schema_path


class Run:
    def __init__(self, args):
        self.args = args
        self.failures = []
        self.checked = 0
        schema = json.loads(pathlib.Path(args.schema).read_text())
        jsonschema.Draft202012Validator.check_schema(schema)
        self.validator = jsonschema.Draft202012Validator(schema)
        self.scratch = tempfile.TemporaryDirectory()

    def fail(self, name, what):
        self.failures.append(f"{name}: {what}")

    def schema_error_paths(self, document):
        return {tuple(error.absolute_path) for error in self.validator.iter_errors(document)}

    def program(self, text):
        path = pathlib.Path(self.scratch.name, "vitrine.json")
        path.write_text(text)
        command = [*self.args.emulator, self.args.program, "--check-config", "--config", str(path)]
        done = subprocess.run(command, capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout, done.stderr

    def accepted_by_both(self, name, text):
        self.checked += 1
        errors = sorted(self.validator.iter_errors(json.loads(text)), key=str)
        if errors:
            self.fail(name, f"the schema rejects it: {errors[0].message} at "
                            f"{list(errors[0].absolute_path)}")
        status, out, err = self.program(text)
        # A configured level of debug or trace adds log lines, "[debug] ...", and nothing else.
        errors = [line for line in err.splitlines() if not line.startswith("[")]
        if status != 0 or out or errors:
            self.fail(name, f"the program rejects it: status {status}, {err.strip()}")

    def rejected_by_program(self, name, text, expected):
        status, out, err = self.program(text)
        lines = err.splitlines()
        if status != 1 or out or len(lines) != 1 or not lines[0].startswith(expected + " ("):
            self.fail(name, f"the program gives status {status}, {err.strip()!r}, "
                            f"not {expected!r}")

    def rejected_by_both(self, name, text, expected, schema_path):
        self.checked += 1
        self.rejected_by_program(name, text, expected)
        paths = self.schema_error_paths(json.loads(text))
        if schema_path not in paths:
            self.fail(name, f"the schema does not reject {list(schema_path)} "
                            f"(errors at {sorted(map(list, paths))})")

    def rejected_by_program_only(self, name, text, expected):
        self.checked += 1
        self.rejected_by_program(name, text, expected)
        if self.schema_error_paths(json.loads(text)):
            self.fail(name, "the schema now rejects it too; update its descriptions")


def configuration_files(args):
    source = pathlib.Path(args.source_dir)
    files = [source / "examples" / "vitrine-non-defaults.json"]
    files += sorted((source / "tests" / "data").glob("ok_*.json"))
    return [f for f in files if f.is_file()]


def agreement(args):
    run = Run(args)
    for name, document in VALID:
        run.accepted_by_both(name, json.dumps(document))
    for path in configuration_files(args):
        run.accepted_by_both(str(path), path.read_text())
    rejected_keys = set()
    for name, text, expected, schema_path in invalid_configurations(args):
        if schema_path is None:
            run.rejected_by_program_only(name, text, expected)
        else:
            run.rejected_by_both(name, text, expected, schema_path)
            rejected_keys.add(schema_path[:2])
    # Every key of a section has a row that the schema rejects at it (or inside it).
    for section, member in run.validator.schema["properties"].items():
        if section == "$schema":
            continue
        for key in member["properties"]:
            run.checked += 1
            if (section, key) not in rejected_keys:
                run.fail(f"{section}.{key}", f"{INVALID_CONFIGS} has no row that the schema "
                                             "rejects at this key")
    return run


def manual_words(line):
    """The text of a .BR or .B request: its arguments joined, quotes removed."""
    words, word, quoted = [], "", False
    for char in line.split(" ", 1)[1]:
        if char == '"':
            quoted = not quoted
        elif char == " " and not quoted:
            words.append(word)
            word = ""
        else:
            word += char
    words.append(word)
    return "".join(words)


MANUAL_ENTRY = re.compile(r"^(?P<keys>[a-z_.]+(?:, [a-z_.]+)*) "
                          r"\((?P<type>[a-z ]+?)(?:, (?P<default>default .*|required))?\)$")


def manual_table(path):
    """{(section, key): (type, default)} from the .TP entries of the manual page; the
    section is the heading's word in lower case, "endpoint" for ENDPOINT OBJECTS."""
    table, section, after_tp = {}, None, False
    for line in pathlib.Path(path).read_text().splitlines():
        if line.startswith(".SH "):
            section = line[4:].split()[0].lower().strip('"')
        elif line == ".TP":
            after_tp = True
            continue
        elif after_tp and line.startswith((".BR ", ".B ")):
            match = MANUAL_ENTRY.match(manual_words(line))
            if match:
                kind = match["type"].removesuffix("s") if "," in match["keys"] else match["type"]
                default = match["default"]
                default = default.removeprefix("default ") if default else None
                for key in match["keys"].split(", "):
                    table[(section, key)] = (kind, default)
        after_tp = False
    return table


def manual_default(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if value == "":
        return "empty"
    return str(value)


def schema_table(schema):
    """{(section, key): (type, default)} of the schema's leaf members, as the manual writes
    them: the device's sections, and the endpoint object's members under "endpoint"."""
    table = {}

    def walk(section, parent, prefix):
        for key, member in parent["properties"].items():
            if "properties" in member and "$ref" not in member:
                walk(section, member, prefix + key + ".")
                continue
            default = manual_default(member["default"]) if "default" in member else None
            if key in parent.get("required", []):
                default = "required"
            table[(section, prefix + key)] = (member.get("type", "endpoint object"), default)

    for section, member in schema["properties"].items():
        if section == "$schema":
            continue
        walk(section, member, "")
    walk("endpoint", schema["$defs"]["endpoint"], "")
    return table


def manual_messages(path):
    """The messages that the page quotes in double quotes: its text with the fonts dropped and
    its lines joined, each quote that holds one of the words a message of the program's holds,
    with a placeholder key before it left out."""
    text = pathlib.Path(path).read_text()
    text = re.sub(r"\\f[BIPR]", "", text).replace("\\-", "-").replace("\\e", "\\")
    text = re.sub(r"\s+", " ", text)
    for quote in re.findall(r'"([^"]+)"', text):
        if re.search(r" must | is |unknown key|^too deep$|^syntax error$", quote):
            yield re.sub(r"^key ", "", quote)


def manual(args):
    run = Run(args)
    # Each message the page quotes is one the program prints for a row of the invalid
    # configurations, so that a message changed in the program fails here until the page says
    # it too.
    if args.source_dir:
        errors = [error for _, _, error, _ in invalid_configurations(args)]
        for message in manual_messages(args.manual):
            run.checked += 1
            if not any(message in error for error in errors):
                run.fail(message, "the manual page quotes it; no invalid configuration prints it")
    documented = manual_table(args.manual)
    described = schema_table(run.validator.schema)
    # The manual's path type is a string to the schema.
    as_schema = {"path": "string", "endpoint object": "endpoint object"}
    for key in sorted(set(documented) | set(described)):
        run.checked += 1
        name = ".".join(key)
        if key not in documented:
            run.fail(name, "the schema describes it, the manual page does not")
            continue
        if key not in described:
            run.fail(name, "the manual page describes it, the schema does not")
            continue
        (manual_type, manual_value), (type_, value) = documented[key], described[key]
        if as_schema.get(manual_type, manual_type) != type_:
            run.fail(name, f"the manual page's type is {manual_type}, the schema's {type_}")
        if manual_value != value and not (manual_value is None and value is None):
            run.fail(name, f"the manual page's default is {manual_value!r}, "
                           f"the schema's {value!r}")
    return run


def shipped(args):
    """Checks the configuration file, then walks the schema beside the full example, leaving
    out the endpoints, whose schema defaults are those of an endpoint given in a file rather
    than the device's own."""
    run = Run(args)
    run.checked += 1
    conffile = json.loads(pathlib.Path(args.conffile).read_text())
    if conffile != {"$schema": args.schema_url}:
        run.fail("configuration file", f"holds {conffile!r}, not only the $schema "
                                       f"{args.schema_url!r}")
    example = json.loads(pathlib.Path(args.example).read_text())
    run.checked += 1
    if example.get("$schema") != args.schema_url:
        run.fail("example.$schema", f"is {example.get('$schema')!r}, not {args.schema_url!r}")

    def walk(schema, value, path):
        run.checked += 1
        name = ".".join(path) or "root"
        if "$ref" in schema:
            return
        if "default" in schema and schema["default"] != value:
            run.fail(name, f"the file holds {value!r}, "
                           f"the schema's default is {schema['default']!r}")
        properties = schema.get("properties", {})
        if isinstance(value, dict):
            for key, member in value.items():
                if key not in properties:
                    run.fail(f"{name}.{key}", "the schema does not describe this key")
                else:
                    walk(properties[key], member, path + [key])
            for key, member in properties.items():
                if key not in value and "default" in member:
                    run.fail(f"{name}.{key}", "the file leaves out a key that has a default")

    walk(run.validator.schema, example, [])
    for name, document in (("configuration file", conffile), ("example", example)):
        if "setup_passphrase" in document.get("portal", {}):
            run.fail(f"{name}: portal.setup_passphrase", "the shipped file carries the set-up "
                                                         "passphrase")
    return run


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("check", choices=["agreement", "manual", "shipped"])
    parser.add_argument("--schema", required=True)
    parser.add_argument("--manual")
    parser.add_argument("--conffile")
    parser.add_argument("--example")
    parser.add_argument("--schema-url")
    parser.add_argument("--source-dir")
    parser.add_argument("--program")
    parser.add_argument("--emulator", default="",
                        help="command that runs the program, as a ;-separated list")
    args = parser.parse_args()
    args.emulator = [part for part in args.emulator.split(";") if part]

    run = {"agreement": agreement, "manual": manual, "shipped": shipped}[args.check](args)
    for failure in run.failures:
        print(failure)
    print(f"{args.check}: {run.checked} checked, {len(run.failures)} failed")
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
