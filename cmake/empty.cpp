// Placeholder unit for a library layer that has no sources yet.
