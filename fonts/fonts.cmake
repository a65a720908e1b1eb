# Placeholder until the built-in faces land: an empty interface target.
add_library(vorlet_fonts INTERFACE)
