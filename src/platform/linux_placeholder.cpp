// Keeps the backend library non-empty while its folders fill up.
