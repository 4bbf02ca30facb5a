// Keeps CorvelleCore non-empty until its first sources land; remove with the first model file.
