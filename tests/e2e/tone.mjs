// Two seconds of a tone at 16 kHz, for the sim microphone: sound the stop's checks take as speech.
export const TONE = Array.from({ length: 32000 }, (_, i) => Math.round(3000 * Math.sin((2 * Math.PI * 220 * i) / 16000)) / 10000);
