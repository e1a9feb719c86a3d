"""What the command-line tests share: named checks that go on past a
failure, so that one run names every fault, and counts them for the exit
status at the end."""

_failures = 0


def check(name, expected, actual):
    global _failures
    if expected == actual:
        print("ok   " + name)
    else:
        _failures += 1
        print("FAIL %s:\n  expected %r\n  got      %r" % (name, expected, actual))


def failures():
    return _failures


def read(path):
    with open(path, "rb") as f:
        return f.read()
