#pragma once

#include <QProcessEnvironment>

#include <filesystem>

// This process's environment for a child that is to be a login session of its own in
// `home`: its HOME, a runtime folder of its own and no X display (so that no unlock prompt
// can open on the tests' server). The keyring daemon keeps its control socket in the
// runtime folder; a daemon started on one child's private bus that finds another child's
// socket there hands over to that daemon and never answers on its own bus.
QProcessEnvironment privateSessionEnvironment(const std::filesystem::path& home);
