#!/usr/bin/env python3
"""Checks that schema/vitrine.schema.json and vitrine-device agree.

  schema_check.py agreement --schema S --source-dir D --program P [--emulator E]
      Every valid configuration (the tables below, examples/vitrine-non-defaults.json, the fixtures
      tests/data/ok_*.json) is accepted by both; every invalid one is rejected by both, the
      program with the expected error and the schema at the expected key.
  schema_check.py manual --schema S --manual M
      The key table of the manual page vitrine.json(5) names the schema's keys, section by
      section, each with the schema's type and default. (The program's defaults are checked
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


def nested_arrays(levels):
    value = []
    for _ in range(levels - 1):
        value = [value]
    return value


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

# Configurations that both reject: (name, document, program's error, schema's failing key).
# The program's error is its category, code and message.
INVALID = [
    ("root is an array", [], "product-vitrine:1: config must be an object", ()),
    ("corvex is null", {"corvex": None},
     "corvex.config:1: config root must be an object", ("corvex",)),
    ("corvex has an unknown key", {"corvex": {"colour": 1}},
     "corvex.config:1: config root has unknown key: colour", ("corvex",)),
    ("logging has an unknown key", {"corvex": {"logging": {"lvl": "info"}}},
     "corvex.config:1: logging config has unknown key: lvl", ("corvex", "logging")),
    ("log level in upper case", {"corvex": {"logging": {"level": "INFO"}}},
     "corvex.config:1: logging level must be trace, debug, info, warn, error, critical, or off",
     ("corvex", "logging", "level")),
    ("log level as a number", {"corvex": {"logging": {"level": 2}}},
     "corvex.config:1: logging level must be a string", ("corvex", "logging", "level")),
    ("errors flag as a string", {"corvex": {"errors": {"include_code": "yes"}}},
     "corvex.config:1: include_code must be a boolean", ("corvex", "errors", "include_code")),
    ("errors has an unknown key", {"corvex": {"errors": {"include_time": True}}},
     "corvex.config:1: error config has unknown key: include_time", ("corvex", "errors")),
    ("runtime is an array", {"runtime": []},
     "product-vitrine:1: runtime must be an object", ("runtime",)),
    ("hardware in another case", {"runtime": {"hardware": "Real"}},
     "product-vitrine:1: runtime.hardware must be fake or real", ("runtime", "hardware")),
    ("hardware as a number", {"runtime": {"hardware": 1}},
     "product-vitrine:1: hardware must be a string", ("runtime", "hardware")),
    ("exit_after_startup as a string", {"runtime": {"exit_after_startup": "true"}},
     "product-vitrine:1: exit_after_startup must be a boolean", ("runtime", "exit_after_startup")),
    ("empty assets_path", {"runtime": {"assets_path": ""}},
     "product-vitrine:1: assets_path must not be empty", ("runtime", "assets_path")),
    ("database path as a number", {"database": {"path": 5}},
     "product-vitrine:1: path must be a string", ("database", "path")),
    ("empty migrations_path", {"database": {"migrations_path": ""}},
     "product-vitrine:1: migrations_path must not be empty", ("database", "migrations_path")),
    ("empty device_id_path", {"cloud": {"device_id_path": ""}},
     "product-vitrine:1: device_id_path must not be empty", ("cloud", "device_id_path")),
    ("endpoint without a name", {"cloud": {"endpoint": {}}},
     "selvo:1: endpoint name is required", ("cloud", "endpoint")),
    ("endpoint with an empty name", {"portal": {"endpoint": {"name": ""}}},
     "selvo:1: endpoint name must not be empty", ("portal", "endpoint", "name")),
    ("endpoint with an unknown key", {"cloud": {"endpoint": endpoint(port=443)}},
     "selvo:1: endpoint has unknown key: port", ("cloud", "endpoint")),
    ("endpoint protocol not known", {"portal": {"endpoint": endpoint(protocol="quic")}},
     "selvo:1: endpoint protocol must be http, tcp, or udp", ("portal", "endpoint", "protocol")),
    ("endpoint bind as a number", {"portal": {"endpoint": endpoint(bind=8080)}},
     "selvo:1: bind must be a string", ("portal", "endpoint", "bind")),
    ("endpoint time-out 0", {"portal": {"endpoint": endpoint(timeout_ms=0)}},
     "selvo:1: timeout_ms must be positive", ("portal", "endpoint", "timeout_ms")),
    ("endpoint time-out past the signed 64-bit range",
     {"portal": {"endpoint": endpoint(timeout_ms=I64_MAX + 1)}},
     "selvo:1: timeout_ms is out of range", ("portal", "endpoint", "timeout_ms")),
    ("security mode in upper case", {"cloud": {"endpoint": endpoint(security={"mode": "TLS"})}},
     "selvo:1: endpoint security mode must be none, tls, or dtls",
     ("cloud", "endpoint", "security", "mode")),
    ("security verify not known", {"cloud": {"endpoint": endpoint(security={"verify": "full"})}},
     "selvo:1: endpoint security verify must be defaulted, none, or peer",
     ("cloud", "endpoint", "security", "verify")),
    ("security with an unknown key", {"cloud": {"endpoint": endpoint(security={"cert": "x"})}},
     "selvo:1: endpoint security has unknown key: cert", ("cloud", "endpoint", "security")),
    ("security is null", {"cloud": {"endpoint": endpoint(security=None)}},
     "selvo:1: endpoint security must be an object", ("cloud", "endpoint", "security")),
    ("http with an unknown key", {"cloud": {"endpoint": endpoint(http={"gzip": True})}},
     "selvo:1: endpoint http has unknown key: gzip", ("cloud", "endpoint", "http")),
    ("max_body_size 0", {"cloud": {"endpoint": endpoint(http={"max_body_size": 0})}},
     "selvo:1: max_body_size must be positive", ("cloud", "endpoint", "http", "max_body_size")),
    ("udp with an unknown key", {"cloud": {"endpoint": endpoint(udp={"window": 4})}},
     "selvo:1: endpoint udp has unknown key: window", ("cloud", "endpoint", "udp")),
    ("negative resend interval",
     {"cloud": {"endpoint": endpoint(udp={"resend_interval_ms": -5})}},
     "selvo:1: resend_interval_ms must not be negative",
     ("cloud", "endpoint", "udp", "resend_interval_ms")),
    ("max_in_flight past 32 bits",
     {"cloud": {"endpoint": endpoint(udp={"max_in_flight": U32_MAX + 1})}},
     "selvo:1: max_in_flight is out of range", ("cloud", "endpoint", "udp", "max_in_flight")),
    ("portal enabled as a string", {"portal": {"enabled": "yes"}},
     "product-vitrine:1: enabled must be a boolean", ("portal", "enabled")),
    ("empty setup_ssid with the portal disabled", {"portal": {"enabled": False, "setup_ssid": ""}},
     "product-vitrine:1: portal setup ssid/passphrase must not be empty", ("portal", "setup_ssid")),
    ("empty setup_passphrase", {"portal": {"setup_passphrase": ""}},
     "product-vitrine:1: portal setup ssid/passphrase must not be empty",
     ("portal", "setup_passphrase")),
    ("wifi manager in another case", {"wifi": {"manager": "NetworkManager"}},
     "product-vitrine:1: wifi.manager must be networkmanager", ("wifi", "manager")),
    ("empty wifi interface", {"wifi": {"interface": ""}},
     "product-vitrine:1: wifi.interface must not be empty", ("wifi", "interface")),
    ("cache is null", {"cache": None}, "product-vitrine:1: cache must be an object", ("cache",)),
    ("max_bytes 0", {"cache": {"max_bytes": 0}},
     "product-vitrine:1: max_bytes is below the minimum", ("cache", "max_bytes")),
    ("negative max_bytes", {"cache": {"max_bytes": -1}},
     "product-vitrine:1: max_bytes must be a non-negative integer", ("cache", "max_bytes")),
    ("max_bytes past 64 bits", {"cache": {"max_bytes": U64_MAX + 1}},
     "product-vitrine:1: max_bytes must be a non-negative integer", ("cache", "max_bytes")),
    ("orientation as a number", {"display": {"orientation": 1, "layout": 2}},
     "product-vitrine:1: orientation must be a string", ("display", "orientation")),
    ("orientation in another case", {"display": {"orientation": "Portrait"}},
     "product-vitrine:1: display configuration is invalid", ("display", "orientation")),
    ("layout not known", {"display": {"layout": "3-up"}},
     "product-vitrine:1: display configuration is invalid", ("display", "layout")),
    ("dither as a string", {"display": {"dither": "no"}},
     "product-vitrine:1: display configuration is invalid", ("display", "dither")),
    ("negative gutter", {"display": {"gutter_pixels": -1}},
     "product-vitrine:1: display configuration is invalid", ("display", "gutter_pixels")),
    ("sync interval 0", {"display": {"sync_interval_minutes": 0}},
     "product-vitrine:1: display configuration is invalid", ("display", "sync_interval_minutes")),
    ("frames_to_publish 0", {"display": {"frames_to_publish": 0}},
     "product-vitrine:1: display configuration is invalid", ("display", "frames_to_publish")),
    ("empty photopainter_path", {"display": {"photopainter_path": ""}},
     "product-vitrine:1: display configuration is invalid", ("display", "photopainter_path")),
    ("gutter past 32 bits", {"display": {"gutter_pixels": U32_MAX + 1}},
     "product-vitrine:1: display integer field is too large", ("display", "gutter_pixels")),
    ("frames_to_publish past 32 bits", {"display": {"frames_to_publish": U32_MAX + 1}},
     "product-vitrine:1: display integer field is too large", ("display", "frames_to_publish")),
]

# Rules the schema cannot express, as its descriptions say: the program rejects these and
# the schema accepts them.
SCHEMA_CANNOT_EXPRESS = [
    ("integer written with a fraction", {"display": {"gutter_pixels": 12.0}},
     "product-vitrine:1: display configuration is invalid"),
    ("integer written with an exponent", {"cache": {"max_bytes": 1e3}},
     "product-vitrine:1: max_bytes must be a non-negative integer"),
    # The parser's own limits hold for keys the program ignores too.
    ("33 levels inside an ignored key", {"note": nested_arrays(32)},
     "product-vitrine:1: config JSON parse failed: too deep"),
    ("a lone surrogate escape inside an ignored key", {"note": "\ud800"},
     "product-vitrine:1: config JSON parse failed: syntax error"),
]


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

    def rejected_by_program(self, name, document, expected):
        status, out, err = self.program(json.dumps(document))
        lines = err.splitlines()
        if status != 1 or out or len(lines) != 1 or not lines[0].startswith(expected + " ("):
            self.fail(name, f"the program gives status {status}, {err.strip()!r}, "
                            f"not {expected!r}")

    def rejected_by_both(self, name, document, expected, schema_path):
        self.checked += 1
        self.rejected_by_program(name, document, expected)
        paths = self.schema_error_paths(document)
        if schema_path not in paths:
            self.fail(name, f"the schema does not reject {list(schema_path)} "
                            f"(errors at {sorted(map(list, paths))})")

    def rejected_by_program_only(self, name, document, expected):
        self.checked += 1
        self.rejected_by_program(name, document, expected)
        if self.schema_error_paths(document):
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
    for name, document, expected, schema_path in INVALID:
        run.rejected_by_both(name, document, expected, schema_path)
    for name, document, expected in SCHEMA_CANNOT_EXPRESS:
        run.rejected_by_program_only(name, document, expected)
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


def manual(args):
    run = Run(args)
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
